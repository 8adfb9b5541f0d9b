#include "UI/Companion/BrowserCompanionStatusButton.h"

#include "Browser/BrowserCompanionService.h"
#include "UI/Companion/BrowserCompanionStatusPopover.h"
#include "UI/Companion/SafeToolTip.h"
#include "UI/Icons/SymbolIcon.h"

#include <QPainter>

namespace {

// The symbol drawn in the state's colour, as the title beside it.
QIcon tinted(const QString &symbolName, const QColor &color)
{
    QPixmap pixmap = SymbolIcon::icon(symbolName).pixmap(32, 32);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

BrowserCompanionStatusButton::BrowserCompanionStatusButton(BrowserCompanionService &service, QWidget *parent)
    : QToolButton(parent)
    , m_service(service)
{
    setObjectName(QStringLiteral("browserCompanionStatusButton"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    connect(&m_service, &BrowserCompanionService::stateChanged, this, &BrowserCompanionStatusButton::refresh);
    connect(this, &QToolButton::clicked, this, &BrowserCompanionStatusButton::showPopover);
    refresh();
}

void BrowserCompanionStatusButton::refresh()
{
    m_look = BrowserCompanionStatusLook::of(m_service.state());
    setText(m_look.title);
    LibraryStyle::setTone(this, m_look.tone);
    setIcon(tinted(m_look.symbolName, palette().color(QPalette::ButtonText)));
    setToolTip(SafeToolTip::text(m_look.help));
    // A screen reader reads the tip as written, markup and all: it gets the plain words.
    setAccessibleDescription(m_look.help);
}

void BrowserCompanionStatusButton::showPopover()
{
    // Opens only; the popover closes the platform's way, by a click outside it.
    if (m_popover)
        return;
    // Sheets go on the main window: a popup closes when another window opens.
    m_popover = new BrowserCompanionStatusPopover(m_service, window());
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    m_popover->popUpBelow(this);
}
