#include "Storage/ByteCountText.h"

#include <QLocale>

namespace ByteCountText {

QString format(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace ByteCountText
