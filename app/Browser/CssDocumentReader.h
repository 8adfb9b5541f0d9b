#pragma once

#include <string>
#include <string_view>
#include <vector>

// Reads style text (a style sheet, a `style` attribute, an SVG presentation
// attribute) as a browser's CSS tokenizer does, to tell whether it loads a
// document that may draw form fields: an image drawn from SVG paints its
// foreignObject's fields with their values, and a style sheet loaded from a
// `data:` URL may do the same in turn.
//
// Comments are dropped and escapes decoded (`\64 ata:` is "data:"); every
// string and every url() is an address the sheet may load (url(), @import,
// image-set(), src()). A `data:` address is decoded (percent or base64, its
// parameters in any order); a style sheet is read in turn, to a bounded depth.
// An image holding markup counts unless its type is one that never draws
// markup (PNG, JPEG, fonts...): SVG, and any type that cannot be known, fail
// closed.
//
// The same reading tells whether style text may draw text as discs (as a
// password field's): a `text-security` declared with any value but none
// (`var()` included), in the text or in a data: sheet it loads, or an
// imported sheet it cannot read.
class CssDocumentReader
{
public:
    static bool drawsMarkup(std::string_view css);
    static bool securesText(std::string_view css);

private:
    explicit CssDocumentReader(int depth)
        : m_depth(depth)
    {
    }
    bool reads(std::string_view css);
    bool secures(std::string_view css);
    // Splits the text into addresses and the rest.
    void scan(std::string_view css);
    bool checks() const;
    bool addressDrawsMarkup(std::string_view address) const;
    // Where each address read in the text stands, decoded.
    std::vector<std::string> m_addresses;
    // The text outside strings and url()s, comments dropped, escapes decoded.
    std::string m_rest;
    int m_depth;
};
