#pragma once

#include <optional>
#include <string>
#include <string_view>

// A `data:` URL as a browser reads it when a frame, object or embed loads it:
// the address cleaned as the URL parser cleans it (blanks at either end,
// tabs and line breaks anywhere dropped), the scheme in any case, the
// fragment apart, the media type up to the first ",", and the body
// percent-decoded and, after ";base64", base64-decoded (blanks inside
// allowed, padding optional). A framed document hides its markup this way,
// so a pin's HTML is read through it. Only a type followed by at most one
// "charset=" and a final ";base64" is read; any other parameters leave
// whether the body is base64 to the engine, so the URL is not read at all.
struct HtmlDataUrl
{
    enum class Reading {
        notDataUrl, // some other address
        decoded, // `body` holds what the browser shows
        undecodable, // no ",", bad base64, an unread charset, or parameters engines read differently
    };

    std::string mediaType; // as written before the ",", ";base64" included
    std::string essence; // the type alone, lower case ("text/html"); "text/plain" when none is given
    bool base64 = false;
    std::string body; // the decoded bytes
    std::string fragment; // after "#", as written; empty when none
    bool charsetGiven = false; // a charset parameter names the body's encoding (one read the same as UTF-8)

    static Reading read(std::string_view value, HtmlDataUrl &url);

    // A type a frame shows as a document that may hold form fields (HTML,
    // XHTML, SVG and XML).
    bool isDocument() const;
    // Whether the document type could hold markup at all: a typed one that
    // is not a document (an image, plain text) shows no form.
    static bool mayBeDocument(std::string_view essence);
    // A type a browser never makes a document holding fields of, whatever
    // the bytes: images other than SVG, audio, video, fonts, plain text,
    // style sheets, scripts and JSON shown as text. Any other type (XML of
    // any name, types the browser sniffs, unknown ones) may be one.
    static bool isInert(std::string_view essence);
    // A charset label under which markup reads as it does in UTF-8: a label
    // browsers name, exactly, of UTF-8 or of an ASCII-compatible single-byte
    // encoding. Any other (ISO-2022-*, UTF-16/32, UTF-7, HZ, a label no
    // browser knows, which it ignores to guess instead) may hide bytes.
    static bool isReadingSafeCharset(std::string_view label);

    // The URL again with `newBody` in place of the body, encoded the way the
    // original was (base64 or percent-encoding).
    std::string writtenWith(std::string_view newBody) const;
};
