#include "UI/Icons/SymbolIcon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace SymbolIcon {

namespace {

const QHash<QString, QString> &names()
{
    static const QHash<QString, QString> table {
        { QStringLiteral("record.circle"), QStringLiteral("media-record") },
        { QStringLiteral("record.circle.fill"), QStringLiteral("media-record") },
        { QStringLiteral("mic.circle"), QStringLiteral("audio-input-microphone") },
        { QStringLiteral("mic.circle.fill"), QStringLiteral("audio-input-microphone") },
        { QStringLiteral("doc.text.fill"), QStringLiteral("text-x-generic") },
        { QStringLiteral("eye.circle.fill"), QStringLiteral("view-visible") },
        { QStringLiteral("eye.fill"), QStringLiteral("view-visible") },
        { QStringLiteral("rectangle.on.rectangle"), QStringLiteral("window-duplicate") },
        { QStringLiteral("list.number"), QStringLiteral("view-list-ordered") },
        { QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop") },
        { QStringLiteral("stop.circle.fill"), QStringLiteral("media-playback-stop") },
        { QStringLiteral("hourglass"), QStringLiteral("chronometer") },
        { QStringLiteral("timer"), QStringLiteral("chronometer") },
        { QStringLiteral("macwindow"), QStringLiteral("window-new") },
        { QStringLiteral("gearshape"), QStringLiteral("preferences-system") },
        { QStringLiteral("checkmark.shield"), QStringLiteral("security-high") },
        { QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok") },
        { QStringLiteral("circle"), QStringLiteral("emblem-unreadable") },
        { QStringLiteral("folder.fill"), QStringLiteral("folder") },
        { QStringLiteral("arrow.right"), QStringLiteral("go-next") },
        { QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk") },
        { QStringLiteral("slider.horizontal.3"), QStringLiteral("configure") },
        { QStringLiteral("folder"), QStringLiteral("folder") },
        { QStringLiteral("plus"), QStringLiteral("list-add") },
        { QStringLiteral("pencil"), QStringLiteral("document-edit") },
        { QStringLiteral("square.and.pencil"), QStringLiteral("document-edit") },
        { QStringLiteral("trash"), QStringLiteral("edit-delete") },
        { QStringLiteral("link"), QStringLiteral("insert-link") },
        { QStringLiteral("chevron.right"), QStringLiteral("go-next") },
        { QStringLiteral("chevron.down"), QStringLiteral("go-down") },
        { QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send") },
        { QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning") },
        { QStringLiteral("externaldrive"), QStringLiteral("drive-removable-media") },
        { QStringLiteral("externaldrive.badge.exclamationmark"), QStringLiteral("drive-harddisk") },
        { QStringLiteral("mic"), QStringLiteral("audio-input-microphone") },
        { QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone") },
        { QStringLiteral("doc.text"), QStringLiteral("text-x-generic") },
        { QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy") },
        { QStringLiteral("eye"), QStringLiteral("view-visible") },
        { QStringLiteral("play"), QStringLiteral("media-playback-start") },
        { QStringLiteral("terminal"), QStringLiteral("utilities-terminal") },
        { QStringLiteral("arrow.counterclockwise"), QStringLiteral("edit-undo") },
        { QStringLiteral("photo"), QStringLiteral("image-x-generic") },
        { QStringLiteral("arrow.up.right.square"), QStringLiteral("document-open") },
    };
    return table;
}

// A plain round badge, so an icon never comes out empty on a desktop
// without an icon theme.
QIcon drawnFallback(const QString &symbolName)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool filled = symbolName.endsWith(QStringLiteral(".fill"));
    QColor color(0x6b, 0x72, 0x80);
    if (symbolName.startsWith(QStringLiteral("record")) || symbolName.startsWith(QStringLiteral("stop")))
        color = QColor(0xd9, 0x30, 0x25);
    else if (symbolName.startsWith(QStringLiteral("checkmark")))
        color = QColor(0x2e, 0x9d, 0x4f);
    painter.setPen(QPen(color, 3));
    painter.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QRectF(4, 4, 24, 24));
    if (!filled) {
        painter.setBrush(color);
        painter.drawEllipse(QRectF(11, 11, 10, 10));
    }
    return QIcon(pixmap);
}

} // namespace

QString freedesktopName(const QString &symbolName)
{
    return names().value(symbolName, symbolName);
}

QIcon icon(const QString &symbolName)
{
    // Only a symbol with a freedesktop name can be in a theme. Whether the
    // theme has it is asked once per name and theme: each answer walks the
    // theme's folders, and the screens ask for the same few names many times
    // before the first frame.
    // With no theme set, Qt looks in hicolor, which holds programs' own icons
    // and none of these: the lookups would only cost start-up time.
    const QString theme = QIcon::themeName();
    const bool themed = !theme.isEmpty() && theme != QLatin1String("hicolor");
    if (const auto named = names().constFind(symbolName); themed && named != names().constEnd()) {
        static QHash<QString, bool> themeHas;
        const QString key = theme + QLatin1Char('/') + *named;
        auto known = themeHas.constFind(key);
        if (known == themeHas.constEnd())
            known = themeHas.insert(key, QIcon::hasThemeIcon(*named));
        if (*known)
            return QIcon::fromTheme(*named);
    }
    // The bundled drawing, for desktops without an icon theme. Kept once made:
    // each new icon would read and check its drawing again, and the screens
    // ask for the same few symbols many times.
    static QHash<QString, QIcon> made;
    if (const auto found = made.constFind(symbolName); found != made.constEnd())
        return *found;
    const QString bundled = QStringLiteral(":/icons/") + symbolName + QStringLiteral(".svg");
    const QIcon icon = QFile::exists(bundled) ? QIcon(bundled) : drawnFallback(symbolName);
    made.insert(symbolName, icon);
    return icon;
}

} // namespace SymbolIcon
