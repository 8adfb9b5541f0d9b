#include "UI/Shell/AppDragIcon.h"

#include "Install/AppInstallation.h"
#include "Platform/SingleInstance.h"
#include "UI/Icons/SymbolIcon.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

AppDragIcon::AppDragIcon(QWidget *parent)
    : QLabel(parent)
{
    // Before the first frame the application has no window icon yet: the same one, drawn here.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QString::fromLatin1(SingleInstance::applicationId),
            QIcon(QStringLiteral(":/appicon/com.olvaquin.tandrel.svg")));
    if (icon.isNull())
        icon = SymbolIcon::icon(QStringLiteral("record.circle"));
    setPixmap(icon.pixmap(64, 64));
    setFixedSize(80, 80);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { background: rgba(128, 128, 128, 40); border-radius: 16px; }"));
    setToolTip(QStringLiteral("Drag Tandrel into your Applications folder"));
    setAccessibleName(QStringLiteral("Tandrel application. Drag into your Applications folder in Files."));
    setCursor(Qt::OpenHandCursor);
}

QString AppDragIcon::draggedFile()
{
    return AppInstallation::bundlePath().value_or(QCoreApplication::applicationFilePath());
}

void AppDragIcon::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    QLabel::mousePressEvent(event);
}

void AppDragIcon::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    auto *mime = new QMimeData;
    mime->setUrls({ QUrl::fromLocalFile(draggedFile()) });
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(pixmap());
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}
