#include "Browser/SecretInputRedactor.h"

#include "Browser/CssDocumentReader.h"
#include "Browser/HtmlDataUrl.h"
#include "Browser/SecretFieldRule.h"

#include <cctype>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace SecretInputRedactor {
namespace {

constexpr std::string_view kRedacted = "[REDACTED]";
constexpr std::string_view kBlankedAttributes = " [REDACTED]";
constexpr std::string_view kBlankedComment = "<!--[REDACTED]-->";
constexpr std::string_view kUtf8XmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Appended before parsing, it ends any tag the text was cut inside (in a
// quoted value of either kind, an unquoted one, a name, or just after an
// "=" where a value would begin: the letter starts an unquoted value there,
// where a quote would open one that runs to the end), so the parser keeps
// the cut tag instead of dropping it at the end of the text.
constexpr std::string_view kCloser = "x\"'>";
// Markup inside markup (srcdoc in srcdoc, a script in a comment) is read this
// deep; a region nested deeper that still holds markup is blanked whole.
constexpr int kMaxDepth = 16;
// A tag that repeats one attribute name more often than this has the rest of
// its attributes blanked rather than read once more per repeat.
constexpr int kMaxRepeatRounds = 32;

// How much text the parser may still read for one redaction: markup nested
// in markup is read again at each level, and a text made to nest without end
// must not cost without end. What the budget leaves unread is blanked.
struct Budget
{
    size_t bytesLeft = 0;
    bool take(size_t bytes)
    {
        if (bytes > bytesLeft)
            return false;
        bytesLeft -= bytes;
        return true;
    }
};

struct Edit
{
    size_t start = 0;
    size_t end = 0;
    std::string replacement;
};

// One parse of a buffer that gumbo's nodes point into.
class Parse
{
public:
    explicit Parse(std::string buffer)
        : m_buffer(std::move(buffer))
    {
        m_options = kGumboDefaultOptions;
        m_options.max_errors = 0; // errors are not read; keeping them only costs memory
        m_output = gumbo_parse_with_options(&m_options, m_buffer.data(), m_buffer.size());
    }
    ~Parse()
    {
        if (m_output)
            gumbo_destroy_output(&m_options, m_output);
    }
    Parse(const Parse &) = delete;
    Parse &operator=(const Parse &) = delete;

    const GumboNode *document() const { return m_output ? m_output->document : nullptr; }
    const std::string &buffer() const { return m_buffer; }
    // Where a pointer of a node lies in the buffer, if it points there.
    std::optional<size_t> offsetOf(const char *pointer) const
    {
        if (!pointer || pointer < m_buffer.data() || pointer > m_buffer.data() + m_buffer.size())
            return std::nullopt;
        return size_t(pointer - m_buffer.data());
    }

private:
    std::string m_buffer;
    GumboOptions m_options;
    GumboOutput *m_output = nullptr;
};

// One attribute as the text writes it, in the offsets of the text parsed.
struct WrittenAttribute
{
    std::string name; // lower case
    std::string value; // character references decoded
    size_t start = 0; // the name's first byte
    size_t end = 0; // past the value, or the name when there is none
    std::optional<size_t> valueStart; // the value as written, quotes included
    size_t valueEnd = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::optional<WrittenAttribute> written(const Parse &parse, const GumboAttribute &attribute, size_t shift)
{
    const auto nameAt = parse.offsetOf(attribute.original_name.data);
    if (!nameAt || !attribute.name || !attribute.value)
        return std::nullopt;
    // After a repeated attribute without a value gumbo runs that name into
    // the next one ("a a value=x" gives "avalue"): such a name is not taken,
    // so the stretch is read again as attributes of their own.
    const std::string_view name(attribute.original_name.data, attribute.original_name.length);
    if (std::any_of(name.begin(), name.end(), [](char c) { return isBlank(c) || c == '/'; }))
        return std::nullopt;
    WrittenAttribute result;
    result.name = attribute.name;
    result.value = attribute.value;
    result.start = *nameAt + shift;
    result.end = result.start + attribute.original_name.length;
    // An attribute without a value has its name as its "original value".
    if (attribute.original_value.length > 0) {
        if (const auto valueAt = parse.offsetOf(attribute.original_value.data);
            valueAt && *valueAt >= *nameAt + attribute.original_name.length) {
            result.valueEnd = *valueAt + attribute.original_value.length + shift;
            result.valueStart = *valueAt + shift;
            // gumbo starts an unquoted value that begins with a character
            // reference after the reference; it begins after the "=" and blanks.
            const std::string &buffer = parse.buffer();
            size_t at = *nameAt + attribute.original_name.length;
            const auto skipBlanks = [&] {
                while (at < *valueAt && isBlank(buffer[at]))
                    ++at;
            };
            skipBlanks();
            if (at < *valueAt && buffer[at] == '=') {
                ++at;
                skipBlanks();
                result.valueStart = at + shift;
            }
            result.end = std::max(result.end, result.valueEnd);
        }
    }
    return result;
}

bool isSeparator(char c)
{
    return isBlank(c) || c == '/';
}

bool holdsAttribute(std::string_view gap)
{
    return std::any_of(gap.begin(), gap.end(), [](char c) { return !isSeparator(c); });
}

// Calls `visit` with each element and template under `root`, in document
// order, until it returns true; that element, or null.
template <typename Visit> const GumboNode *findElement(const GumboNode *root, Visit visit)
{
    std::vector<const GumboNode *> nodes { root };
    while (!nodes.empty()) {
        const GumboNode *node = nodes.back();
        nodes.pop_back();
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            if (visit(node))
                return node;
            children = &node->v.element.children;
        }
        if (children) {
            for (unsigned i = children->length; i > 0; --i)
                nodes.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
        }
    }
    return nullptr;
}

const GumboNode *firstElementAt(const GumboNode *root, const char *tagStart)
{
    return findElement(
        root, [tagStart](const GumboNode *node) { return node->v.element.original_tag.data == tagStart; });
}

// Whether the element is named `name` (lower case), one the parser knows or not.
bool isNamed(const GumboElement &element, std::string_view name)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return name == gumbo_normalized_tagname(element.tag);
    GumboStringPiece tag = element.original_tag;
    gumbo_tag_from_original_text(&tag);
    if (tag.length != name.size())
        return false;
    for (size_t i = 0; i < tag.length; ++i) {
        if (char(std::tolower(static_cast<unsigned char>(tag.data[i]))) != name[i])
            return false;
    }
    return true;
}

// Whether the element holds a secret by the one rule (by the attributes the
// parser kept).
bool holdsSecret(const GumboElement &element)
{
    const QString localName = element.tag == GUMBO_TAG_INPUT ? QStringLiteral("input") : QString();
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        const QString value = QString::fromUtf8(attribute->value);
        if ((std::string_view(attribute->name) == "type"
                && SecretFieldRule::holdsSecret(localName, value, {}))
            || (std::string_view(attribute->name) == "autocomplete"
                && SecretFieldRule::holdsSecret(localName, {}, value))
            || (std::string_view(attribute->name) == "style" && SecretFieldRule::isSecretStyle(value)))
            return true;
    }
    return false;
}

// The text a browser builds a <style>'s sheet from: its own text children
// joined (raw text in HTML; in SVG and MathML, where markup inside parses as
// elements, the text of those elements is not part of the sheet). Whether it
// has no element child: one that does is read by no rule here with certainty
// (an element splitting a property hides it from a reading of all its text).
bool readStyleText(const GumboNode *style, std::string &out)
{
    bool plain = true;
    const GumboVector &children = style->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if ((child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                || child->type == GUMBO_NODE_CDATA)
            && child->v.text.text)
            out += child->v.text.text;
        else if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
            plain = false;
    }
    return plain;
}

// Whether a style sheet of the document (a <style>, in HTML or SVG, or a
// sheet a <link> loads) may draw text as discs. Which elements its rules
// match is not read: where one may, every field of the document is read as
// secret. A sheet this reading cannot read (another document's address)
// counts.
bool documentSecuresText(const GumboNode *root)
{
    return findElement(root, [](const GumboNode *node) {
        const GumboElement &element = node->v.element;
        if (element.tag == GUMBO_TAG_STYLE) {
            std::string sheet;
            readStyleText(node, sheet);
            return CssDocumentReader::securesText(sheet);
        }
        if (element.tag != GUMBO_TAG_LINK)
            return false;
        bool sheet = false;
        std::vector<std::string> addresses;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            const std::string_view name(attribute->name);
            std::string value(attribute->value);
            for (char &c : value)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name == "rel" && value.find("stylesheet") != std::string::npos)
                sheet = true;
            else if (name == "href")
                addresses.emplace_back(attribute->value);
        }
        if (!sheet)
            return false;
        return std::any_of(addresses.begin(), addresses.end(), [](const std::string &address) {
            if (address.find_first_not_of(" \t\n\r\f") == std::string::npos)
                return false;
            HtmlDataUrl url;
            switch (HtmlDataUrl::read(address, url)) {
            case HtmlDataUrl::Reading::notDataUrl:
            case HtmlDataUrl::Reading::undecodable:
                return true;
            case HtmlDataUrl::Reading::decoded:
                break;
            }
            return CssDocumentReader::securesText(url.body);
        });
    }) != nullptr;
}

// The hosts of declared shadow roots whose own content a slot inside an
// element that holds a secret shows there (a host's content slotted on into
// an outer root's secret element too): all of their text is the secret.
std::set<const GumboNode *> hostsSlottedIntoSecrets(const GumboNode *root)
{
    std::vector<const GumboNode *> slotsFound;
    findElement(root, [&](const GumboNode *node) {
        if (!isNamed(node->v.element, "slot"))
            return false;
        for (const GumboNode *up = node; up; up = up->parent) {
            if ((up->type == GUMBO_NODE_ELEMENT || up->type == GUMBO_NODE_TEMPLATE)
                && holdsSecret(up->v.element)) {
                slotsFound.push_back(node);
                break;
            }
        }
        return false;
    });
    std::set<const GumboNode *> hosts;
    while (!slotsFound.empty()) {
        const GumboNode *slot = slotsFound.back();
        slotsFound.pop_back();
        const GumboNode *up = slot->parent;
        while (up && up->type != GUMBO_NODE_TEMPLATE)
            up = up->parent;
        const GumboNode *host = up ? up->parent : nullptr;
        if (!host || (host->type != GUMBO_NODE_ELEMENT && host->type != GUMBO_NODE_TEMPLATE)
            || !hosts.insert(host).second)
            continue;
        findElement(host, [&](const GumboNode *node) {
            if (isNamed(node->v.element, "slot"))
                slotsFound.push_back(node);
            return false;
        });
    }
    return hosts;
}

// The parser keeps the first of attributes that share a name; the others stand
// in the text between the kept ones. Each such stretch is read again as the
// attributes of a tag of its own, until nothing is left unread: all of an
// input's, and those of another element that may hold markup. Returns the
// stretches still unread after the rounds.
std::vector<std::pair<size_t, size_t>> addRepeatedAttributes(std::string_view text, size_t tagEnd,
    bool isInput, std::vector<WrittenAttribute> &attributes, Budget &budget)
{
    static constexpr std::string_view opening = "<input ";
    std::vector<std::pair<size_t, size_t>> gaps;
    for (int round = 0; round <= kMaxRepeatRounds; ++round) {
        std::sort(attributes.begin(), attributes.end(),
            [](const WrittenAttribute &a, const WrittenAttribute &b) { return a.start < b.start; });
        gaps.clear();
        for (size_t i = 0; i < attributes.size(); ++i) {
            const size_t from = attributes[i].end;
            const size_t to
                = std::min(i + 1 < attributes.size() ? attributes[i + 1].start : tagEnd, text.size());
            const std::string_view gap = from < to ? text.substr(from, to - from) : std::string_view();
            // Of another element only an attribute that may hold markup or an
            // address (a scheme's ":") matters.
            if (holdsAttribute(gap) && (isInput || gap.find_first_of("<&:") != std::string_view::npos))
                gaps.emplace_back(from, to);
        }
        if (gaps.empty() || round == kMaxRepeatRounds)
            return gaps;
        for (const auto &[from, to] : gaps) {
            if (!budget.take(opening.size() + (to - from) + kCloser.size()))
                return gaps;
            std::string source(opening);
            source += text.substr(from, to - from);
            source += kCloser;
            const Parse parse(std::move(source));
            const GumboNode *element = firstElementAt(parse.document(), parse.buffer().data());
            if (!element)
                continue;
            const GumboVector &found = element->v.element.attributes;
            for (unsigned i = 0; i < found.length; ++i) {
                auto attribute = written(
                    parse, *static_cast<const GumboAttribute *>(found.data[i]), from - opening.size());
                if (!attribute || attribute->start < from || attribute->start >= to)
                    continue;
                // The stretch's own end closes a value that ran into what was appended.
                attribute->end = std::min(attribute->end, to);
                attribute->valueEnd = std::min(attribute->valueEnd, to);
                attributes.push_back(std::move(*attribute));
            }
        }
    }
    return gaps;
}

std::string quotedAttributeValue(std::string_view value)
{
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '&')
            quoted += "&amp;";
        else if (c == '"')
            quoted += "&quot;";
        else
            quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string asciiLowered(std::string_view text)
{
    std::string result(text);
    for (char &c : result) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return result;
}

std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An address as the URL parser reads it: C0 controls and spaces dropped at
// either end, tabs and line breaks anywhere.
std::string cleanedUrl(std::string_view value)
{
    std::string cleaned;
    cleaned.reserve(value.size());
    for (char c : value) {
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    }
    size_t from = 0;
    while (from < cleaned.size() && std::uint8_t(cleaned[from]) <= 0x20)
        ++from;
    size_t to = cleaned.size();
    while (to > from && std::uint8_t(cleaned[to - 1]) <= 0x20)
        --to;
    return cleaned.substr(from, to - from);
}

// Whether a `data:` URL of a document type with markup in it stands anywhere
// in an attribute's value but its start (an image's srcset, a style's url(),
// an SVG image's href): an image drawn from an SVG document shows the fields
// drawn in it, and such a value is not read as a frame's address is, so it
// is replaced whole. An unreadable one of a document type counts.
bool embedsDocumentDataUrl(std::string_view value)
{
    const std::string cleaned = cleanedUrl(value);
    const std::string lowered = asciiLowered(cleaned);
    for (size_t at = lowered.find("data:"); at != std::string::npos; at = lowered.find("data:", at + 1)) {
        if (at > 0 && std::isalnum(static_cast<unsigned char>(lowered[at - 1])))
            continue;
        HtmlDataUrl url;
        switch (HtmlDataUrl::read(std::string_view(cleaned).substr(at), url)) {
        case HtmlDataUrl::Reading::notDataUrl:
            break;
        case HtmlDataUrl::Reading::undecodable:
            if (url.isDocument())
                return true;
            break;
        case HtmlDataUrl::Reading::decoded:
            if (url.isDocument() && url.body.find('<') != std::string::npos)
                return true;
            break;
        }
    }
    return false;
}

// A `javascript:` address makes a document of the string its script gives.
// No reading of a script can tell that string, so only the shapes that give
// none are kept; any other is replaced whole.
enum class ScriptUrl { notScript, harmless, unreadable };

ScriptUrl readScriptUrl(std::string_view value)
{
    static constexpr std::string_view scheme = "javascript:";
    const std::string cleaned = cleanedUrl(value);
    if (cleaned.size() < scheme.size()
        || asciiLowered(std::string_view(cleaned).substr(0, scheme.size())) != scheme)
        return ScriptUrl::notScript;
    // The script is percent-decoded before it runs.
    std::string script;
    for (size_t i = scheme.size(); i < cleaned.size(); ++i) {
        const auto hex = [](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                return (c | 0x20) - 'a' + 10;
            return -1;
        };
        if (cleaned[i] == '%' && i + 2 < cleaned.size() && hex(cleaned[i + 1]) >= 0
            && hex(cleaned[i + 2]) >= 0) {
            script += char(hex(cleaned[i + 1]) * 16 + hex(cleaned[i + 2]));
            i += 2;
        } else {
            script += cleaned[i];
        }
    }
    std::string compact;
    for (char c : script) {
        if (!isBlank(c) && c != ';')
            compact += c;
    }
    static constexpr std::array<std::string_view, 8> harmless { "", "void0", "void(0)", "false", "true",
        "null", "undefined", "0" };
    return std::find(harmless.begin(), harmless.end(), compact) != harmless.end() ? ScriptUrl::harmless
                                                                                  : ScriptUrl::unreadable;
}

// The addresses a `<meta http-equiv=refresh>` may go to. Browsers differ in
// how they read its content (the delay's syntax, where a quoted address
// ends), so every reading is taken: from each place a scheme that makes a
// document from the address itself (`data:`, `javascript:`) begins, the rest
// as it stands and cut at the first and at the last quote of either kind.
std::vector<std::string> refreshReadings(std::string_view content)
{
    // The URL parser drops tabs and line breaks anywhere.
    std::string cleaned;
    for (char c : content) {
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    }
    const std::string lowered = asciiLowered(cleaned);
    std::vector<std::string> readings;
    for (std::string_view scheme : { std::string_view("data:"), std::string_view("javascript:") }) {
        for (size_t at = lowered.find(scheme); at != std::string::npos; at = lowered.find(scheme, at + 1)) {
            const std::string rest = cleaned.substr(at);
            readings.push_back(rest);
            for (char quote : { '"', '\'' }) {
                for (size_t cut : { rest.find(quote), rest.rfind(quote) }) {
                    if (cut != std::string::npos)
                        readings.push_back(rest.substr(0, cut));
                }
            }
        }
    }
    return readings;
}

// The charset labels a `<meta>` declares, in a `charset` attribute or after
// "charset" in its content (as the browser extracts them: blanks, "=", then
// a quoted or a bare label). Nullopt when a declaration cannot be read.
// Where the value of a name that ends at `at` starts: past blanks, an "="
// and blanks again; npos when no "=" follows the name.
size_t valueAfter(std::string_view text, size_t at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    if (at >= text.size() || text[at] != '=')
        return std::string_view::npos;
    ++at;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

std::optional<std::vector<std::string>> declaredCharsets(std::string_view content)
{
    std::vector<std::string> labels;
    const std::string lowered = asciiLowered(content);
    for (size_t at = lowered.find("charset"); at != std::string::npos; at = lowered.find("charset", at + 1)) {
        const size_t i = valueAfter(content, at + 7);
        if (i == std::string_view::npos)
            continue;
        if (i >= content.size())
            return std::nullopt;
        if (content[i] == '"' || content[i] == '\'') {
            const size_t end = content.find(content[i], i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            labels.emplace_back(content.substr(i + 1, end - i - 1));
        } else {
            size_t end = i;
            while (end < content.size() && !isBlank(content[end]) && content[end] != ';')
                ++end;
            labels.emplace_back(content.substr(i, end - i));
        }
    }
    return labels;
}

// The XML declarations in `text` (`<?xml` in any case, up to the next ">")
// whose encoding a browser may take for the document instead of reading it
// as UTF-8: one that names a label other than UTF-8 or a single-byte one, or
// whose label cannot be read. A browser takes it at the start of an HTML
// document as well as of an XML one; any is counted wherever it stands.
std::vector<std::pair<size_t, size_t>> unsafeXmlDeclarations(std::string_view text)
{
    std::vector<std::pair<size_t, size_t>> found;
    const std::string lowered = asciiLowered(text);
    for (size_t at = lowered.find("<?xml"); at != std::string::npos; at = lowered.find("<?xml", at + 1)) {
        const size_t close = lowered.find('>', at);
        const size_t end = close == std::string::npos ? text.size() : close + 1;
        const std::string_view declaration = std::string_view(lowered).substr(at, end - at);
        bool unsafe = close == std::string::npos;
        for (size_t key = declaration.find("encoding"); !unsafe && key != std::string_view::npos;
             key = declaration.find("encoding", key + 1)) {
            const size_t i = valueAfter(declaration, key + 8);
            if (i == std::string_view::npos)
                continue;
            const char quote = i < declaration.size() ? declaration[i] : '\0';
            const size_t labelEnd
                = quote == '"' || quote == '\'' ? declaration.find(quote, i + 1) : std::string_view::npos;
            unsafe = labelEnd == std::string_view::npos
                || !HtmlDataUrl::isReadingSafeCharset(declaration.substr(i + 1, labelEnd - i - 1));
        }
        if (unsafe)
            found.emplace_back(at, end);
    }
    return found;
}

std::optional<std::string> redactText(std::string_view text, int depth, Budget &budget);

// Whether a `data:` address of this type may be applied as a style sheet
// (in quirks mode any type is): every type but images, sound, video and fonts.
bool readsAsStyleSheet(std::string_view essence)
{
    for (std::string_view family : { "image/", "audio/", "video/", "font/" }) {
        if (essence.rfind(family, 0) == 0)
            return false;
    }
    return true;
}

// Whether the document under `root` takes style from a sheet this reading
// cannot read with certainty for what draws a field's text as discs: a
// linked sheet (of any address, data: too), an @import (spelled with an
// escape or not) or a <style> holding an element. A browser may draw any field of such a document as a
// secret one.
bool takesUnreadStyle(const GumboNode *root)
{
    return findElement(root, [](const GumboNode *node) {
        const GumboElement &element = node->v.element;
        if (isNamed(element, "link")) {
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
                if (std::string_view(attribute->name) == "rel"
                    && asciiLowered(attribute->value).find("stylesheet") != std::string::npos)
                    return true;
            }
            return false;
        }
        if (!isNamed(element, "style"))
            return false;
        // A sheet whose text is split by elements is not read with certainty.
        std::string sheet;
        if (!readStyleText(node, sheet))
            return true;
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
            if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_WHITESPACE
                && child->type != GUMBO_NODE_CDATA)
                continue;
            const std::string text = asciiLowered(child->v.text.original_text.data
                    ? std::string_view(child->v.text.original_text.data, child->v.text.original_text.length)
                    : std::string_view());
            for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
                if (text.compare(at + 1, 6, "import") == 0 || text.compare(at + 1, 1, "\\") == 0)
                    return true;
            }
        }
        return false;
    }) != nullptr;
}

// An element whose value or text a browser draws as a form's (and so as
// discs, when a style sheet says so).
bool isFormField(const GumboElement &element)
{
    if (element.tag == GUMBO_TAG_INPUT || element.tag == GUMBO_TAG_TEXTAREA || element.tag == GUMBO_TAG_SELECT)
        return true;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        if (std::string_view(static_cast<const GumboAttribute *>(element.attributes.data[i])->name)
            == "contenteditable")
            return true;
    }
    return false;
}

class Reader
{
public:
    Reader(std::string_view text, int depth, std::vector<Edit> &edits, Budget &budget)
        : m_text(text)
        , m_depth(depth)
        , m_edits(edits)
        , m_budget(budget)
    {
    }

    void read()
    {
        m_unsafeEncoding = m_text.find('\x1b') != std::string_view::npos;
        if (m_text.find('<') == std::string_view::npos)
            return;
        if (m_depth > kMaxDepth || !m_budget.take(m_text.size() + kCloser.size())) {
            add(0, m_text.size(), std::string(kRedacted));
            return;
        }
        // The declaration says UTF-8 instead; a document inside the pin that
        // holds one is blanked whole.
        for (const auto &[from, to] : unsafeXmlDeclarations(m_text)) {
            m_unsafeEncoding = true;
            add(from, to, std::string(kUtf8XmlDeclaration));
        }
        std::string buffer(m_text);
        buffer += kCloser;
        const Parse parse(std::move(buffer));
        if (!parse.document())
            return;
        const std::set<const GumboNode *> slottedHosts = hostsSlottedIntoSecrets(parse.document());
        m_textSecured = m_textSecured || documentSecuresText(parse.document());
        m_styleUnread = m_styleUnread || takesUnreadStyle(parse.document());
        // Each node with whether it is inside an element that holds a secret.
        std::vector<std::pair<const GumboNode *, bool>> nodes { { parse.document(), false } };
        while (!nodes.empty()) {
            const auto [node, inSecret] = nodes.back();
            nodes.pop_back();
            const GumboVector *children = nullptr;
            bool childrenInSecret = inSecret;
            switch (node->type) {
            case GUMBO_NODE_DOCUMENT:
                children = &node->v.document.children;
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                childrenInSecret = readElement(parse, node->v.element, inSecret) || inSecret
                    || slottedHosts.count(node) > 0;
                children = &node->v.element.children;
                if (node->v.element.tag == GUMBO_TAG_SCRIPT) {
                    blankScript(parse, *children);
                    children = nullptr;
                }
                if (node->v.element.tag == GUMBO_TAG_STYLE)
                    readStyleSheet(parse, node);
                break;
            case GUMBO_NODE_COMMENT:
                readComment(parse, node->v.text);
                break;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
                if (inSecret)
                    blankText(parse, node->v.text);
                readText(parse, node->v.text);
                break;
            case GUMBO_NODE_WHITESPACE:
                readText(parse, node->v.text);
                break;
            }
            if (children) {
                for (unsigned i = 0; i < children->length; ++i)
                    nodes.emplace_back(static_cast<const GumboNode *>(children->data[i]), childrenInSecret);
            }
        }
    }

private:
    void add(size_t start, size_t end, std::string replacement)
    {
        end = std::min(end, m_text.size());
        if (start < end)
            m_edits.push_back({ start, end, std::move(replacement) });
    }

    // Markup written as it stands inside this text (a script's or a comment's):
    // read in place, its edits are edits of this text. Such text is seldom
    // HTML as a whole (a script's "a<b" opens a tag that swallows what
    // follows), so each "<input" the reading did not find as an element is
    // read again from where it stands up to the next one, or further while
    // its tag runs on.
    void readInPlace(size_t start, size_t end)
    {
        end = std::min(end, m_text.size());
        if (start >= end || (start == 0 && end == m_text.size()))
            return; // the whole text again says nothing new
        const std::string_view region = m_text.substr(start, end - start);
        if (region.find('<') == std::string_view::npos)
            return;
        std::set<size_t> found;
        const size_t before = m_edits.size();
        readRegion(region, start, found, nullptr);
        // An "<input" inside a span just rewritten (an attribute read as a
        // document of its own) has been read there.
        const auto rewritten = [&](size_t at) {
            return std::any_of(m_edits.begin() + std::ptrdiff_t(before), m_edits.end(),
                [&](const Edit &edit) { return edit.start <= at && at < edit.end; });
        };
        for (size_t at = nextInputTag(region, 0); at != std::string_view::npos;) {
            const size_t next = nextInputTag(region, at + 1);
            if (found.count(start + at) || rewritten(start + at)) {
                at = next;
                continue;
            }
            for (size_t stop = next;; stop = nextInputTag(region, stop + 1)) {
                const size_t length = stop == std::string_view::npos ? region.size() - at : stop - at;
                bool cut = false;
                if (!readRegion(region.substr(at, length), start + at, found,
                        stop == std::string_view::npos ? nullptr : &cut))
                    break;
                if (!cut || stop == std::string_view::npos)
                    break;
            }
            at = next;
        }
        m_inputStarts.insert(found.begin(), found.end());
    }

    // Reads a region of this text with its own parse. With `cut` given, the
    // edits are kept only when the input the region begins with ends inside
    // it; `cut` says whether it did not. False when nothing was kept.
    bool readRegion(std::string_view region, size_t offset, std::set<size_t> &found, bool *cut)
    {
        std::vector<Edit> inner;
        Reader reader(region, m_depth + 1, inner, m_budget);
        // The region stands in this document, under its style sheets.
        reader.m_textSecured = m_textSecured;
        reader.m_styleUnread = m_styleUnread;
        reader.read();
        m_unsafeEncoding = m_unsafeEncoding || reader.m_unsafeEncoding;
        if (cut) {
            *cut = reader.m_cutInputStarts.count(0) > 0;
            if (*cut)
                return false;
        }
        for (Edit &edit : inner)
            add(edit.start + offset, edit.end + offset, std::move(edit.replacement));
        for (size_t at : reader.m_inputStarts)
            found.insert(at + offset);
        return true;
    }

    // Where the next "<input" tag opening (ASCII letter case ignored) stands.
    static size_t nextInputTag(std::string_view text, size_t from)
    {
        static constexpr std::string_view name = "<input";
        for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
            if (text.size() - at < name.size())
                return std::string_view::npos;
            bool same = true;
            for (size_t i = 1; i < name.size() && same; ++i)
                same = (text[at + i] | 0x20) == name[i];
            const size_t after = at + name.size();
            if (same && (after == text.size() || isSeparator(text[after]) || text[after] == '>'))
                return at;
        }
        return std::string_view::npos;
    }

    // A script's body is replaced whole: no reading of it can tell what it
    // does to the fields around it.
    void blankScript(const Parse &parse, const GumboVector &children)
    {
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_WHITESPACE
                && child->type != GUMBO_NODE_CDATA)
                continue;
            if (const auto at = parse.offsetOf(child->v.text.original_text.data))
                add(*at, *at + child->v.text.original_text.length, std::string(kRedacted));
        }
    }

    // A style sheet that draws an image holding markup (an SVG's fields) is
    // replaced whole: what it draws cannot be read as a form is.
    void readStyleSheet(const Parse &parse, const GumboNode *style)
    {
        std::string sheet;
        readStyleText(style, sheet);
        if (CssDocumentReader::drawsMarkup(sheet))
            blankScript(parse, style->v.element.children);
    }

    void readText(const Parse &parse, const GumboText &text)
    {
        if (const auto at = parse.offsetOf(text.original_text.data))
            readInPlace(*at, *at + text.original_text.length);
    }

    void readComment(const Parse &parse, const GumboText &comment)
    {
        const auto at = parse.offsetOf(comment.original_text.data);
        if (!at || !comment.text)
            return;
        const std::string_view source(comment.original_text.data, comment.original_text.length);
        const std::string_view data(comment.text);
        if (data.find('<') == std::string_view::npos)
            return;
        const size_t inside = source.find(data);
        if (inside != std::string_view::npos) {
            readInPlace(*at + inside, *at + inside + data.size());
            return;
        }
        // The parser changed the text (a NUL read as U+FFFD): a comment that
        // holds a secret is blanked whole.
        if (redactText(data, m_depth + 1, m_budget))
            add(*at, *at + source.size(), std::string(kBlankedComment));
    }

    // The text of an element that holds a secret (an editable one's, a text
    // area's, an option's) is the secret.
    void blankText(const Parse &parse, const GumboText &text)
    {
        if (const auto at = parse.offsetOf(text.original_text.data))
            add(*at, *at + text.original_text.length, std::string(kRedacted));
    }

    // Reads the element's attributes; `inSecret` when it is inside an
    // element that holds a secret. Whether its own content is a secret.
    bool readElement(const Parse &parse, const GumboElement &element, bool inSecret)
    {
        std::vector<WrittenAttribute> attributes;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            if (auto attribute
                = written(parse, *static_cast<const GumboAttribute *>(element.attributes.data[i]), 0))
                attributes.push_back(std::move(*attribute));
        }
        const auto tagAt = parse.offsetOf(element.original_tag.data);
        const bool fromText = tagAt && element.original_tag.length > 0;
        std::vector<std::pair<size_t, size_t>> unread;
        bool cut = false;
        if (fromText && element.tag == GUMBO_TAG_INPUT)
            m_inputStarts.insert(*tagAt);
        if (fromText && element.tag == GUMBO_TAG_INPUT
            && *tagAt + element.original_tag.length > m_text.size())
            m_cutInputStarts.insert(*tagAt);
        if (fromText) {
            size_t tagEnd = *tagAt + element.original_tag.length;
            cut = tagEnd > m_text.size();
            if (!cut && element.original_tag.data[element.original_tag.length - 1] == '>')
                --tagEnd;
            if (!attributes.empty())
                unread = addRepeatedAttributes(
                    m_text, tagEnd, element.tag == GUMBO_TAG_INPUT, attributes, m_budget);
        }
        for (const auto &[from, to] : unread)
            add(from, to, std::string(kBlankedAttributes));

        // An escape byte in an input's tag may be a shift of a stateful
        // encoding that hides the bytes after it: which type the tag gives
        // cannot be told.
        bool secret = element.tag == GUMBO_TAG_INPUT
            && (cut || !unread.empty()
                || (fromText
                    && std::string_view(element.original_tag.data, element.original_tag.length).find('\x1b')
                        != std::string_view::npos));
        // Every field of a document whose style sheets may draw text as discs
        // (an editable element's text too).
        if (m_textSecured && isFormField(element))
            secret = true;
        // The rule the blur of a capture follows, for every kind of element
        // (every type and autocomplete written counts, the repeated ones too).
        const QString localName = element.tag == GUMBO_TAG_INPUT ? QStringLiteral("input") : QString();
        for (const WrittenAttribute &attribute : attributes) {
            const QString value = QString::fromStdString(attribute.value);
            if ((attribute.name == "type" && SecretFieldRule::holdsSecret(localName, value, {}))
                || (attribute.name == "autocomplete" && SecretFieldRule::holdsSecret(localName, {}, value))
                || (attribute.name == "style" && SecretFieldRule::isSecretStyle(value)))
                secret = true;
        }
        // A style sheet not read may draw any field as a secret one.
        if (m_styleUnread && isFormField(element))
            secret = true;
        const bool contentSecret = secret && element.tag != GUMBO_TAG_INPUT;
        secret = secret || inSecret;
        // A refresh goes to the address in its content as a frame's src does.
        bool refresh = false;
        if (element.tag == GUMBO_TAG_META) {
            for (const WrittenAttribute &attribute : attributes)
                refresh = refresh
                    || (attribute.name == "http-equiv"
                        && asciiLowered(trimmedBlanks(attribute.value)) == "refresh");
        }
        for (const WrittenAttribute &attribute : attributes) {
            if (!attribute.valueStart)
                continue;
            // Inside an element that holds a secret (and on it, but an
            // input's), any attribute may be shown as its text (a
            // placeholder, a style's attr()): only those that make it one
            // and shape the page are kept.
            if ((contentSecret || inSecret) && !keptInSecret(attribute.name)) {
                add(*attribute.valueStart, attribute.valueEnd, quotedAttributeValue(kRedacted));
                continue;
            }
            // A declared charset other than UTF-8 or a single-byte one makes
            // the browser read other characters than this reading does: the
            // declaration says UTF-8 instead, and the document holding it is
            // blanked whole (but the pin itself, which is written as UTF-8).
            if (element.tag == GUMBO_TAG_META
                && (attribute.name == "charset" || attribute.name == "content")) {
                const auto labels = attribute.name == "charset"
                    ? std::optional<std::vector<std::string>>(std::vector<std::string> { attribute.value })
                    : declaredCharsets(attribute.value);
                const bool unsafe = !labels
                    || std::any_of(labels->begin(), labels->end(),
                        [](const std::string &label) { return !HtmlDataUrl::isReadingSafeCharset(label); });
                if (unsafe) {
                    m_unsafeEncoding = true;
                    add(*attribute.valueStart, attribute.valueEnd,
                        quotedAttributeValue(
                            attribute.name == "charset" ? "utf-8" : "text/html; charset=utf-8"));
                    continue;
                }
            }
            if (refresh && attribute.name == "content") {
                const std::vector<std::string> readings = refreshReadings(attribute.value);
                if (std::any_of(readings.begin(), readings.end(),
                        [&](const std::string &reading) { return documentUrlRedacted(reading); }))
                    add(*attribute.valueStart, attribute.valueEnd, quotedAttributeValue(kRedacted));
                continue;
            }
            // No reading of a script can tell what it does (set a field's
            // value, make a field secret): an event handler, a
            // `javascript:` address that does anything and a script's own
            // `data:` source are replaced whole.
            const bool handler = attribute.name.size() > 2 && attribute.name.rfind("on", 0) == 0;
            if (handler || readScriptUrl(attribute.value) == ScriptUrl::unreadable
                || (element.tag == GUMBO_TAG_SCRIPT
                    && HtmlDataUrl::read(attribute.value, m_scratchUrl)
                        != HtmlDataUrl::Reading::notDataUrl)) {
                add(*attribute.valueStart, attribute.valueEnd, quotedAttributeValue(kRedacted));
                continue;
            }
            // A style (or a presentation attribute's url()) that draws an
            // image holding markup is replaced whole.
            if (attribute.value.find('<') == std::string::npos || attribute.name == "style") {
                if (mayBeStyle(attribute) && CssDocumentReader::drawsMarkup(attribute.value)) {
                    add(*attribute.valueStart, attribute.valueEnd, quotedAttributeValue(kRedacted));
                    continue;
                }
            }
            if (secret
                && (attribute.name == "value"
                    || (element.tag != GUMBO_TAG_INPUT
                        && (attribute.name == "label" || attribute.name == "alt")))) {
                size_t start = *attribute.valueStart;
                size_t end = attribute.valueEnd;
                const char first = parse.buffer()[start];
                if (first == '"' || first == '\'') {
                    ++start;
                    if (end > start && parse.buffer()[end - 1] == first)
                        --end;
                }
                add(start, end, std::string(kRedacted));
                continue;
            }
            if (readDataUrl(attribute))
                continue;
            // Markup as it stands (a srcdoc) is read below, data: URLs in it included.
            if (attribute.value.find('<') == std::string::npos && embedsDocumentDataUrl(attribute.value)) {
                add(*attribute.valueStart, attribute.valueEnd, quotedAttributeValue(kRedacted));
                continue;
            }
            // An attribute that holds markup (srcdoc above all) is a document
            // of its own: read decoded, written back quoted anew.
            if (attribute.value.find('<') == std::string::npos)
                continue;
            if (const auto inner = redactText(attribute.value, m_depth + 1, m_budget))
                add(*attribute.valueStart, attribute.valueEnd, quotedAttributeValue(*inner));
        }
        return contentSecret;
    }

    static bool keptInSecret(const std::string &name)
    {
        static constexpr std::array<std::string_view, 7> kept { "autocomplete", "contenteditable", "type",
            "slot", "shadowrootmode", "shadowroot", "style" };
        return std::find(kept.begin(), kept.end(), name) != kept.end();
    }

    // A `style` attribute, or a value with what only CSS reads: a url() or
    // image-set() (an SVG presentation attribute's) or an escape.
    static bool mayBeStyle(const WrittenAttribute &attribute)
    {
        if (attribute.name == "style")
            return true;
        const std::string value = asciiLowered(attribute.value);
        return value.find("url(") != std::string::npos || value.find("image-set(") != std::string::npos
            || value.find('\\') != std::string::npos;
    }

    // A frame's `data:` document hides its markup behind percent-encoding or
    // base64: it is read decoded, as the frame shows it, and written back
    // encoded as it was. One that no browser could show as a document is
    // blanked whole. False when the value is no data: URL or one of a type
    // that shows no form (an image), which the other rules read as they stand.
    bool readDataUrl(const WrittenAttribute &attribute)
    {
        std::optional<std::string> rewritten;
        if (!readDataUrl(attribute.value, rewritten))
            return false;
        if (rewritten)
            add(*attribute.valueStart, attribute.valueEnd, quotedAttributeValue(*rewritten));
        return true;
    }

    // Whether an address a browser would go to makes a document that holds
    // something this reading blanks (or cannot read).
    bool documentUrlRedacted(std::string_view value)
    {
        if (readScriptUrl(value) == ScriptUrl::unreadable)
            return true;
        std::optional<std::string> rewritten;
        return readDataUrl(value, rewritten) && rewritten;
    }

    // False when the value is no data: URL or one of a type that shows no
    // form; else `rewritten` holds the value to write, when it changes.
    bool readDataUrl(std::string_view value, std::optional<std::string> &rewritten)
    {
        HtmlDataUrl url;
        switch (HtmlDataUrl::read(value, url)) {
        case HtmlDataUrl::Reading::notDataUrl:
            return false;
        case HtmlDataUrl::Reading::undecodable:
            // Only a type never read as a style sheet or a document is kept.
            if (!url.essence.empty() && !readsAsStyleSheet(url.essence) && HtmlDataUrl::isInert(url.essence))
                return false;
            rewritten = std::string(kRedacted);
            return true;
        case HtmlDataUrl::Reading::decoded:
            break;
        }
        // A style sheet (a <link>'s, an @import's) is read as one: when it
        // draws an image holding markup, the whole address is replaced.
        if (url.essence == "text/css") {
            if (CssDocumentReader::drawsMarkup(url.body))
                rewritten = std::string(kRedacted);
            return true;
        }
        // A page without a doctype (a pin of one element) applies a linked
        // style sheet whatever its type says: any type that may be text is
        // read as a style sheet too.
        if (readsAsStyleSheet(url.essence) && CssDocumentReader::drawsMarkup(url.body)) {
            rewritten = std::string(kRedacted);
            return true;
        }
        if (HtmlDataUrl::isInert(url.essence))
            return false;
        // Any other type than HTML may be a document this reading does not
        // know: XML of any name (XHTML, SVG, XSL...) declares entities and
        // namespaces, and a type the browser sniffs or does not know may be
        // read as either. One that holds any markup is blanked whole.
        if (url.essence != "text/html") {
            if (url.body.find('<') != std::string::npos)
                rewritten = url.writtenWith(kRedacted);
            return true;
        }
        // A NUL byte, whatever the charset says (the browser may take the
        // bytes for UTF-16 all the same), or bytes beyond ASCII with no
        // charset in the address: the browser guesses the encoding (UTF-16
        // from "<\0?\0x\0" at the start, a multi-byte one from the rest), so
        // the document cannot be read with certainty.
        if (url.body.find('\0') != std::string::npos
            || (!url.charsetGiven && !url.body.starts_with("\xef\xbb\xbf")
                && std::any_of(url.body.begin(), url.body.end(), [](char c) { return std::uint8_t(c) >= 0x80; }))) {
            rewritten = url.writtenWith(kRedacted);
            return true;
        }
        std::optional<std::string> body = redactText(url.body, m_depth + 1, m_budget);
        // Nothing the frame shows lives in the fragment, but it is page text all the same.
        std::optional<std::string> fragment = url.fragment.find('<') == std::string::npos
            ? std::nullopt
            : redactText(url.fragment, m_depth + 1, m_budget);
        if (!body && !fragment)
            return true;
        if (fragment)
            url.fragment = *fragment;
        rewritten = url.writtenWith(body ? *body : url.body);
        return true;
    }

    std::string_view m_text;
    int m_depth;
    std::vector<Edit> &m_edits;
    Budget &m_budget;
    // Where the start tags of the <input> elements read stand.
    std::set<size_t> m_inputStarts;
    std::set<size_t> m_cutInputStarts;
    HtmlDataUrl m_scratchUrl;

public:
    // Whether the text declares a charset that hides bytes from this
    // reading, or holds an escape byte (a stateful encoding's shift).
    bool m_unsafeEncoding = false;
    // Whether the document's style sheets may draw its fields' text as discs.
    bool m_textSecured = false;
    // The document takes style from a sheet this reading does not read.
    bool m_styleUnread = false;
};

// Whether `text` at `at` opens a tag named `name` (lower case): `<name` or
// `</name` then a blank, "/" or ">" (or the end).
bool opensTag(std::string_view text, size_t at, std::string_view name)
{
    if (at + name.size() > text.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (char(std::tolower(static_cast<unsigned char>(text[at + i]))) != name[i])
            return false;
    }
    const size_t after = at + name.size();
    return after == text.size() || isBlank(text[after]) || text[after] == '/' || text[after] == '>';
}

// The text as a browser with scripts on reads it, when that differs from
// this parser's reading (scripts off): a <noscript>'s content is raw text up
// to the first `</noscript`, so markup a script-less reading finds inside an
// attribute there is a real element after it. The content is turned into
// blanks, byte for byte, so that what follows stands where it stood.
std::optional<std::string> scriptingOnReading(std::string_view text)
{
    std::optional<std::string> reading;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        if (!opensTag(text, at + 1, "noscript")) {
            ++at;
            continue;
        }
        // The start tag ends at the first ">" outside a quoted attribute value.
        size_t end = at + 9;
        char lastNonBlank = 0;
        while (end < text.size() && text[end] != '>') {
            const char c = text[end];
            if ((c == '"' || c == '\'') && lastNonBlank == '=') {
                const size_t close = text.find(c, end + 1);
                end = close == std::string_view::npos ? text.size() : close + 1;
                lastNonBlank = c;
                continue;
            }
            if (!isBlank(c))
                lastNonBlank = c;
            ++end;
        }
        if (end >= text.size())
            break;
        size_t close = end + 1;
        while ((close = text.find("</", close)) != std::string_view::npos
            && !opensTag(text, close + 2, "noscript"))
            close += 2;
        if (close == std::string_view::npos)
            close = text.size();
        if (!reading)
            reading = std::string(text);
        std::fill(reading->begin() + std::ptrdiff_t(end + 1), reading->begin() + std::ptrdiff_t(close), ' ');
        at = close;
    }
    return reading;
}

// Where the start tags of the HTML <select> elements this parser read stand.
std::vector<size_t> selectStartTags(const Parse &parse)
{
    std::vector<size_t> found;
    findElement(parse.document(), [&](const GumboNode *node) {
        const GumboElement &element = node->v.element;
        if (element.tag == GUMBO_TAG_SELECT && element.tag_namespace == GUMBO_NAMESPACE_HTML
            && element.original_tag.length > 7) {
            if (const auto at = parse.offsetOf(element.original_tag.data))
                found.push_back(*at);
        }
        return false;
    });
    return found;
}

// The text as a browser that parses a <select>'s content as any other
// element's reads it (a raw text element such as <xmp>, <noembed> or
// <noscript> inside one is raw text there, where the older reading drops
// its tag and reads the raw text as markup). Each select start tag is
// renamed, byte for byte, to an element of no meaning, until the parse
// finds none; nullopt when there is none at all, and `unreadable` when the
// rounds or the budget run out.
std::optional<std::string> selectAsAnyElementReading(std::string_view text, Budget &budget, bool &unreadable)
{
    std::optional<std::string> reading;
    std::string buffer(text);
    for (int round = 0; round <= kMaxRepeatRounds; ++round) {
        if (!budget.take(buffer.size() + kCloser.size())) {
            unreadable = true;
            return reading;
        }
        const Parse parse(buffer + std::string(kCloser));
        if (!parse.document())
            return reading;
        const std::vector<size_t> starts = selectStartTags(parse);
        if (starts.empty())
            return reading;
        for (size_t at : starts) {
            if (at + 7 <= buffer.size())
                buffer.replace(at + 1, 6, "selecx");
        }
        reading = buffer;
    }
    unreadable = true;
    return reading;
}

std::optional<std::string> redactText(std::string_view text, int depth, Budget &budget)
{
    std::vector<Edit> edits;
    Reader reader(text, depth, edits, budget);
    reader.read();
    // Every reading is redacted: the stored text is read with scripts on
    // (a browser) and off (another reader) alike, and with a <select>'s
    // content read by the older rules and the newer ones.
    std::vector<std::string> readings;
    if (std::optional<std::string> scripted = scriptingOnReading(text))
        readings.push_back(std::move(*scripted));
    bool unreadable = false;
    for (size_t i = 0, known = readings.size(); i <= known; ++i) {
        const std::string_view base = i < known ? std::string_view(readings[i]) : text;
        // Without a "<select" written anywhere no select is read.
        if (asciiLowered(base).find("<select") == std::string::npos)
            continue;
        if (std::optional<std::string> relaxed = selectAsAnyElementReading(base, budget, unreadable))
            readings.push_back(std::move(*relaxed));
    }
    if (unreadable)
        return std::string(kRedacted);
    for (const std::string &reading : readings) {
        Reader otherReader(reading, depth, edits, budget);
        otherReader.read();
        reader.m_unsafeEncoding = reader.m_unsafeEncoding || otherReader.m_unsafeEncoding;
    }
    // A document inside the pin that the browser may decode otherwise than
    // as UTF-8 is blanked whole; the pin itself has its declarations made
    // UTF-8 and its escape bytes replaced before it is read.
    if (depth > 0 && reader.m_unsafeEncoding)
        return std::string(kRedacted);
    if (edits.empty())
        return std::nullopt;
    std::sort(edits.begin(), edits.end(),
        [](const Edit &a, const Edit &b) { return a.start != b.start ? a.start < b.start : a.end > b.end; });
    // The same span may come twice (an element the parser copied); spans that
    // overlap otherwise are blanked as one.
    std::vector<Edit> merged;
    for (Edit &edit : edits) {
        if (!merged.empty() && edit.start < merged.back().end) {
            Edit &last = merged.back();
            if (edit.start == last.start && edit.end == last.end && edit.replacement == last.replacement)
                continue;
            last.end = std::max(last.end, edit.end);
            last.replacement = std::string(kRedacted);
            continue;
        }
        merged.push_back(std::move(edit));
    }
    std::string result;
    result.reserve(text.size() + merged.size() * kRedacted.size());
    size_t at = 0;
    for (const Edit &edit : merged) {
        result.append(text.substr(at, edit.start - at));
        result += edit.replacement;
        at = edit.end;
    }
    result.append(text.substr(at));
    return result;
}

// The pin is written as UTF-8; an escape byte could make a browser guess a
// stateful encoding (ISO-2022-JP) in which it hides what follows, so none is
// kept (an <input> that held one was read as secret).
QString withoutEscapes(const QString &html)
{
    if (!html.contains(QChar(0x1b)))
        return html;
    QString text = html;
    text.replace(QChar(0x1b), QChar(QChar::ReplacementCharacter));
    return text;
}

} // namespace

QString redactByParser(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    // Enough for markup nested a few levels deep throughout, and for a small
    // text any nesting.
    Budget budget { 16 * size_t(utf8.size()) + (size_t(1) << 20) };
    const auto redacted = redactText(std::string_view(utf8.constData(), size_t(utf8.size())), 0, budget);
    return withoutEscapes(redacted ? QString::fromStdString(*redacted) : html);
}

QString redact(const QString &html)
{
    // Without a "<" there is no tag, so nothing for the parser to find.
    if (!html.contains(QLatin1Char('<')))
        return withoutEscapes(html);
    return redactByParser(html);
}

} // namespace SecretInputRedactor
