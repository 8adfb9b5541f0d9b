#include "Platform/X11Text.h"

#include "Platform/CompoundText.h"

#include <QStringDecoder>

#include <utility>

namespace {

std::optional<QString> nonEmpty(QString text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

// xdotool and other tools write the user's UTF-8 as STRING. Latin-1 text is
// hardly ever valid UTF-8 once it holds a byte above 0x7F (it takes "Ã©"-like
// pairs), so such bytes are read as what they were meant to be.
QString fromString(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

std::optional<QString> X11Text::decode(const QByteArray &bytes, Type type)
{
    const qsizetype end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    switch (type) {
    case Type::utf8String:
        return nonEmpty(QString::fromUtf8(text));
    case Type::string:
        return nonEmpty(fromString(text));
    case Type::compoundText:
        return nonEmpty(CompoundText::decode(text));
    case Type::other:
        return std::nullopt;
    }
    return std::nullopt;
}
