#pragma once

#include <QString>

// A saved click screenshot: the PNG file and its pixel size.
struct ClickScreenshot
{
    QString path; // absolute path of clicks/click-NNN.png
    int width = 0;
    int height = 0;
};
