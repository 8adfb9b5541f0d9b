#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <cstdint>

// The encoding a Python or Ruby file declares for itself in a comment on its
// first two lines ("# -*- coding: latin-1 -*-"), with which its interpreter
// decodes every byte of it. The line rules read UTF-8; a file decoded
// otherwise must be read as its interpreter reads it or not at all, since
// "+AAo-" is a line end in UTF-7 and "\u000a" one in raw_unicode_escape.
// Declarations are matched more widely than the interpreters do (any letter
// case; for Ruby, the second line whatever the first holds): a match too many
// only makes a file unscannable. Python's second line counts only after a
// first line that is blank or a comment alone, as its tokenizer reads them.
struct SourceEncodingDeclaration
{
    enum class Decoding : std::uint8_t {
        // UTF-8 or ASCII: the bytes are read as they are.
        utf8,
        // Latin-1: each byte is the code point of its value.
        latin1,
        // Anything else the line rules cannot read as the interpreter does.
        unsupported,
    };

    Decoding decoding = Decoding::utf8;
    // As the file writes it; empty when it declares nothing.
    QByteArray name;

    // For a file Python reads (.py, .pyw, a "#!" line naming python) or Ruby
    // reads (.rb, "#!" ruby); utf8 for any other file. fileName: the file's
    // own name; bytes: all of it, or at least its first two lines.
    static SourceEncodingDeclaration ofFile(QStringView fileName, QByteArrayView bytes);
    // What one of the first two lines of a Python file declares; a line that
    // follows a UTF-8 byte-order mark may declare nothing but UTF-8.
    static SourceEncodingDeclaration ofPythonLine(QByteArrayView line, bool afterByteOrderMark = false);
    // Whether Python reads a declaration on the second line after this first
    // one: only after a blank line or a comment alone.
    static bool pythonReadsSecondLineAfter(QByteArrayView firstLine);

    // How Python decodes a file that declares the name: as its tokenizer
    // normalizes the name and then its codec registry looks it up.
    static Decoding pythonDecoding(QByteArrayView name);
    // How Ruby decodes a file whose magic comment names it.
    static Decoding rubyDecoding(QByteArrayView name);

    // The file's text as UTF-8 for the line rules (decoding must not be unsupported).
    QByteArray utf8Text(const QByteArray &bytes) const;
};
