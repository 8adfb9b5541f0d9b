#pragma once

#include <QProxyStyle>

// Qt's Fusion style, with its toolbar and menu bar extension arrows drawn
// only when first shown: Fusion loads them from image files as the menu bar
// and the toolbar are made (reading the image plugins), which the main
// window's first frame paid for although the arrows show only when the
// window is too narrow for its menus or tools.
class TandrelStyle : public QProxyStyle
{
    Q_OBJECT

public:
    TandrelStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};
