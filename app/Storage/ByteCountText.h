#pragma once

#include <QString>

// Byte counts as the file manager shows sizes: decimal units (1 kB = 1,000 bytes).
namespace ByteCountText {
QString format(qint64 bytes);
}
