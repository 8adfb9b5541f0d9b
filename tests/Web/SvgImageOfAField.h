#pragma once

#include <QByteArray>

// An SVG image, as a data: address, whose foreignObject shows one input
// field: `field` is its attributes (type or autocomplete), `value` the text it
// shows. The browser draws the field's text into anything the image is drawn
// into, so the mask must count the image as showing a field.
inline QByteArray svgImageOfAField(const QByteArray &field, const QByteArray &value)
{
    return "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='60' height='20'%3E"
           "%3CforeignObject width='60' height='20'%3E%3Cinput xmlns='http://www.w3.org/1999/xhtml' "
        + field + " value='" + value + "'/%3E%3C/foreignObject%3E%3C/svg%3E";
}
