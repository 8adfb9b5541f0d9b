#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace Utf8Text {

// UTF-8 decoded as QString::fromUtf8 does (U+FFFD for what is not UTF-8), but
// with a leading U+FEFF kept. QString::fromUtf8, QFile::decodeName and
// QString::fromStdString drop it as a byte order mark; in a file name or a
// value it is a character, and dropping it names or says something else.
inline QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

} // namespace Utf8Text
