#include "Support/WidgetFit.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/XServerAnswered.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace tandrel::test {

namespace {

bool insideScrollArea(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent)) {
            if (area->viewport()->isAncestorOf(widget))
                return true;
        }
    }
    return false;
}

QString describe(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
        button && !button->text().isEmpty())
        return button->text();
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    return QString::fromLatin1(widget->metaObject()->className());
}

} // namespace

QStringList clippedControls(QWidget *window)
{
    QStringList clipped;
    const QRect bounds = window->rect();
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QComboBox *>(widget) || qobject_cast<QPlainTextEdit *>(widget);
        if (!control || !widget->isVisible() || widget->window() != window
            || insideScrollArea(widget, window))
            continue;
        const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!bounds.contains(rect))
            clipped << QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                           .arg(describe(widget))
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height())
                           .arg(bounds.width())
                           .arg(bounds.height());
    }
    return clipped;
}

bool labelShowsWhole(const QLabel *label)
{
    const QWidget *window = label->window();
    const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
    if (!label->isVisible() || !window->rect().contains(inWindow))
        return false;
    if (label->wordWrap())
        return label->height() >= label->heightForWidth(label->width());
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

bool fitsAvailableScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    return screen && screen->availableGeometry().contains(window->frameGeometry());
}

QString screenPicturePath(const QString &name)
{
    const QString folder = QStringLiteral(TANDREL_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    const QSize size = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    return QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
}

bool scrollIntoView(QWidget *widget, int timeoutMs)
{
    QList<QScrollArea *> areas;
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            areas << area;
    }
    for (QScrollArea *area : areas)
        area->ensureWidgetVisible(widget, 10, 10);
    return waitUntil(
        [&] {
            const QPoint centre = widget->mapToGlobal(widget->rect().center());
            return std::all_of(areas.cbegin(), areas.cend(), [&](const QScrollArea *area) {
                const QWidget *view = area->viewport();
                return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(centre);
            });
        },
        timeoutMs);
}

bool saveScreenPicture(const QString &name)
{
    // What was just changed is painted, and the X server has it, first.
    // a picture of a still-busy screen still shows what a person would see.
    (void)deliverPostedEvents();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->repaint();
    }
    // as above: the picture is a record, not a check.
    (void)waitForXServer();
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(screenPicturePath(name));
}

} // namespace tandrel::test
