#include "UI/Editors/FittedPicture.h"

#include <QPainter>

FittedPicture::FittedPicture(QImage image, int maxHeight, QWidget *parent)
    : QWidget(parent)
    , m_image(std::move(image))
    , m_maxHeight(maxHeight)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize FittedPicture::fittedSize(int width) const
{
    if (m_image.isNull() || width <= 0)
        return {};
    const QSize bound(std::min(width, m_image.width()), std::min(m_maxHeight, m_image.height()));
    return m_image.size().scaled(bound, Qt::KeepAspectRatio);
}

int FittedPicture::heightForWidth(int width) const
{
    return fittedSize(width).height();
}

QSize FittedPicture::sizeHint() const
{
    return fittedSize(m_image.width());
}

QSize FittedPicture::minimumSizeHint() const
{
    return { 48, heightForWidth(48) };
}

QRect FittedPicture::pictureRect() const
{
    return QRect(QPoint(0, 0), fittedSize(width()));
}

void FittedPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_image);
}
