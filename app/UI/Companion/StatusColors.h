#pragma once

#include <QColor>

// The status colours of the companion's dots and labels.
namespace StatusColors {

inline QColor green()
{
    return QColor(0x2e, 0x9d, 0x4f);
}
inline QColor red()
{
    return QColor(0xd9, 0x30, 0x25);
}
inline QColor yellow()
{
    return QColor(0xe6, 0xb4, 0x00);
}
inline QColor gray()
{
    return QColor(0x8e, 0x8e, 0x93);
}

} // namespace StatusColors
