#include "UI/Terminal/EmbeddedTerminalWindow.h"

#include "UI/Access/AccessibleKind.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Companion/SafeToolTip.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Shell/WindowPlacement.h"
#include "UI/Terminal/EmbeddedTerminalController.h"
#include "UI/Terminal/TerminalEmulatorWidget.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::vector<EmbeddedTerminalWindow *> &activeWindows()
{
    static std::vector<EmbeddedTerminalWindow *> windows;
    return windows;
}

QColor toneColor(TerminalRunState::BadgeTone tone)
{
    return tone == TerminalRunState::BadgeTone::failed ? QColor(0xF0, 0x8C, 0x2E) : QColor(0x34, 0xC7, 0x59);
}

// The subtitle's grey on the terminal's background: about 7:1.
QColor secondaryForeground()
{
    return QColor(0x9A, 0xA0, 0xAC);
}

} // namespace

const std::vector<EmbeddedTerminalWindow *> &EmbeddedTerminalWindow::active()
{
    return activeWindows();
}

EmbeddedTerminalWindow::EmbeddedTerminalWindow(
    const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle)
    : QWidget(nullptr, Qt::Window)
    , m_controller(new EmbeddedTerminalController(scriptPath, this))
{
    setWindowTitle(title);
    // A plain widget reads as a filler; a reader announces a window it is told is one.
    AccessibleKind::setRole(this, QAccessible::Window);
    setMinimumSize(560, 360);
    resize(880, 580);
    // The header sits on the terminal's dark surface: its text takes the
    // terminal's light foreground (and a grey for the subtitle that still reads
    // at over 4.5:1), never the desktop's dark text colour.
    QPalette shade = palette();
    shade.setColor(QPalette::Window, TerminalEmulatorWidget::defaultBackground());
    shade.setColor(QPalette::WindowText, TerminalEmulatorWidget::defaultForeground());
    shade.setColor(QPalette::Text, TerminalEmulatorWidget::defaultForeground());
    shade.setColor(QPalette::PlaceholderText, secondaryForeground());
    setPalette(shade);
    setAutoFillBackground(true);

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 10, 14, 10);
    headerLayout->setSpacing(10);
    auto *symbol = new QLabel(header);
    AccessibleKind::hideDecoration(symbol);
    symbol->setPixmap(
        SymbolIcon::icon(QStringLiteral("bubble.left.and.text.bubble.right.fill")).pixmap(22, 22));
    headerLayout->addWidget(symbol);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title = new QLabel(title, header);
    m_title->setTextFormat(Qt::PlainText);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    titles->addWidget(m_title);
    m_subtitle = new QLabel(header);
    if (subtitle && !subtitle->isEmpty()) {
        QFont caption = m_subtitle->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        m_subtitle->setFont(caption);
        m_subtitle->setForegroundRole(QPalette::PlaceholderText);
        // A recording's name can be any text: shown as written, never as markup.
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setText(m_subtitle->fontMetrics().elidedText(*subtitle, Qt::ElideRight, 600));
        m_subtitle->setToolTip(SafeToolTip::text(*subtitle));
        m_subtitleText = *subtitle;
        titles->addWidget(m_subtitle);
    } else {
        m_subtitle->hide();
    }
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    m_badgeIcon = new QLabel(header);
    AccessibleKind::hideDecoration(m_badgeIcon);
    m_badgeText = new QLabel(header);
    headerLayout->addWidget(m_badgeIcon);
    headerLayout->addWidget(m_badgeText);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(divider);
    layout->addWidget(m_controller->terminalView(), 1);

    connect(
        m_controller, &EmbeddedTerminalController::stateChanged, this, &EmbeddedTerminalWindow::updateBadge);
    updateBadge();
}

QString EmbeddedTerminalWindow::badgeText() const
{
    return m_badgeText->text();
}

QString EmbeddedTerminalWindow::subtitleText() const
{
    return m_subtitle->isHidden() ? QString() : m_subtitleText;
}

void EmbeddedTerminalWindow::updateBadge()
{
    const auto badge = m_controller->state().badge();
    m_badgeText->setText(badge.text);
    QPalette tinted = m_badgeText->palette();
    tinted.setColor(QPalette::WindowText, toneColor(badge.tone));
    m_badgeText->setPalette(tinted);
    m_badgeIcon->setPixmap(SymbolIcon::icon(badge.symbol).pixmap(14, 14));
}

EmbeddedTerminalWindow *EmbeddedTerminalWindow::present(
    const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle)
{
    auto *window = new EmbeddedTerminalWindow(scriptPath, title, subtitle);
    activeWindows().push_back(window);
    WindowPlacement::install(window);
    window->show();
    window->raise();
    window->activateWindow();
    window->m_controller->start();
    QTimer::singleShot(0, window, [window] { window->m_controller->terminalView()->setFocus(); });
    return window;
}

void EmbeddedTerminalWindow::closeEvent(QCloseEvent *event)
{
    m_controller->terminate();
    event->accept();
    // Kept for a moment after closing so a late end of the child still finds its controller.
    QTimer::singleShot(3000, this, [this] {
        auto &windows = activeWindows();
        windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
        deleteLater();
    });
}
