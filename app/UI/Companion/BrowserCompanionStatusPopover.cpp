#include "UI/Companion/BrowserCompanionStatusPopover.h"

#include "Browser/BrowserCompanionService.h"
#include "Browser/ChromeNativeHostDoctor.h"
#include "Browser/ChromeNativeHostInstaller.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Access/StatusLine.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"
#include "UI/Companion/BrowserCompanionStatusLook.h"
#include "UI/Companion/StatusColors.h"
#include "UI/Companion/StatusDot.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Text/RelativeTimeText.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QColor severityColor(ChromeNativeHostDiagnostic::Severity severity)
{
    switch (severity) {
    case ChromeNativeHostDiagnostic::Severity::ok:
        return StatusColors::green();
    case ChromeNativeHostDiagnostic::Severity::warning:
        return StatusColors::yellow();
    case ChromeNativeHostDiagnostic::Severity::error:
        return StatusColors::red();
    }
    return StatusColors::gray();
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *smallBorderless(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(LibraryStyle::symbolPixmap(symbol, 16), title, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    QFont font = button->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    button->setFont(font);
    return button;
}

QWidget *diagnosticRow(const ChromeNativeHostDiagnostic &row, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *dot = new StatusDot(severityColor(row.severity), 8, widget);
    dot->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(dot, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = plainLabel(row.title, widget);
    title->setWordWrap(true);
    LibraryStyle::caption(title);
    texts->addWidget(title);
    if (row.detail) {
        auto *detail = plainLabel(*row.detail, widget);
        detail->setWordWrap(true);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = detail->font();
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 0.78);
        detail->setFont(font);
        LibraryStyle::setTone(detail, LibraryStyle::Tone::secondary);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    return widget;
}

} // namespace

BrowserCompanionStatusPopover::BrowserCompanionStatusPopover(
    BrowserCompanionService &service, QWidget *sheetParent)
    // A frameless dialog rather than a Qt popup: a screen reader finds a popup
    // nowhere among the application's windows and says nothing when it opens.
    // It still closes the popup's way, when something else is clicked.
    : QFrame(sheetParent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_service(service)
    , m_sheetParent(sheetParent)
{
    setObjectName(QStringLiteral("browserCompanionPopover"));
    setWindowTitle(QStringLiteral("Browser Companion"));
    AccessibleKind::setRole(this, QAccessible::Dialog);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(340);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);

    auto *title = plainLabel(QStringLiteral("Browser Companion"), this);
    LibraryStyle::headline(title);
    column->addWidget(title);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_statusDot = new StatusDot(StatusColors::gray(), 10, this);
    m_statusWord = plainLabel(QString(), this);
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusWord, 1);
    column->addLayout(statusRow);

    // Tab titles come from web pages: shown as written, never as markup.
    m_detail = plainLabel(QString(), this);
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::callout(m_detail);
    LibraryStyle::setTone(m_detail, LibraryStyle::Tone::secondary);
    column->addWidget(m_detail);
    column->addWidget(LibraryStyle::divider(this));

    auto *countRow = new QHBoxLayout;
    auto *countTitle = plainLabel(QStringLiteral("Messages received"), this);
    LibraryStyle::caption(countTitle);
    m_count = plainLabel(QString(), this);
    LibraryStyle::caption(m_count);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(m_count->font().pointSizeF());
    m_count->setFont(digits);
    countRow->addWidget(countTitle);
    countRow->addStretch(1);
    countRow->addWidget(m_count);
    column->addLayout(countRow);

    m_lastRow = new QWidget(this);
    auto *lastLayout = new QHBoxLayout(m_lastRow);
    lastLayout->setContentsMargins(0, 0, 0, 0);
    auto *lastTitle = plainLabel(QStringLiteral("Last message"), m_lastRow);
    LibraryStyle::caption(lastTitle);
    m_lastValue = plainLabel(QString(), m_lastRow);
    LibraryStyle::caption(m_lastValue);
    lastLayout->addWidget(lastTitle);
    lastLayout->addStretch(1);
    lastLayout->addWidget(m_lastValue);
    column->addWidget(m_lastRow);
    column->addWidget(LibraryStyle::divider(this));

    auto *actions = new QHBoxLayout;
    m_install = smallBorderless(
        QStringLiteral("puzzlepiece.extension"), QStringLiteral("Install Chrome Helper…"), this);
    m_diagnose = smallBorderless(QStringLiteral("stethoscope"), QStringLiteral("Diagnose"), this);
    actions->addWidget(m_install);
    actions->addStretch(1);
    actions->addWidget(m_diagnose);
    column->addLayout(actions);

    m_diagnosisArea = new QWidget(this);
    auto *diagnosis = new QVBoxLayout(m_diagnosisArea);
    diagnosis->setContentsMargins(0, 0, 0, 0);
    diagnosis->setSpacing(12);
    diagnosis->addWidget(LibraryStyle::divider(m_diagnosisArea));
    m_diagnosisSummary = new StatusLine(m_diagnosisArea);
    diagnosis->addWidget(m_diagnosisSummary);
    m_diagnosisRows = new QVBoxLayout;
    m_diagnosisRows->setSpacing(6);
    diagnosis->addLayout(m_diagnosisRows);
    m_diagnosisArea->hide();
    column->addWidget(m_diagnosisArea);

    connect(m_install, &QPushButton::clicked, this, &BrowserCompanionStatusPopover::openInstallSheet);
    connect(m_diagnose, &QPushButton::clicked, this, &BrowserCompanionStatusPopover::runDiagnostics);
    for (auto signal :
        { &BrowserCompanionService::stateChanged, &BrowserCompanionService::lastMessageAtChanged,
            &BrowserCompanionService::totalMessagesHandledChanged })
        connect(&m_service, signal, this, &BrowserCompanionStatusPopover::refresh);
    // "2 minutes ago" moves on while the popover stays open.
    m_clock = new QTimer(this);
    m_clock->setInterval(10'000);
    connect(m_clock, &QTimer::timeout, this, &BrowserCompanionStatusPopover::refresh);
    m_clock->start();
    refresh();
}

void BrowserCompanionStatusPopover::popUpBelow(QWidget *anchor)
{
    adjustSize();
    QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        position.setX(std::clamp(
            position.x(), available.left(), std::max(available.left(), available.right() - width())));
    }
    move(position);
    show();
    raise();
    activateWindow();
    // Opening is heard: the reader speaks the dialog and its first control.
    m_install->setFocus(Qt::PopupFocusReason);
}

bool BrowserCompanionStatusPopover::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        m_wasActive = true;
    else if (event->type() == QEvent::WindowDeactivate && m_wasActive && isVisible())
        close();
    return QFrame::event(event);
}

void BrowserCompanionStatusPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void BrowserCompanionStatusPopover::refresh()
{
    const BrowserCompanionStatusLook look = BrowserCompanionStatusLook::of(m_service.state());
    m_statusDot->setColor(look.dotColor);
    m_statusWord->setText(look.statusWord);
    m_detail->setText(look.detail.value_or(QString()));
    m_detail->setVisible(look.detail.has_value());
    m_count->setText(QString::number(m_service.totalMessagesHandled()));
    const std::optional<QDateTime> last = m_service.lastMessageAt();
    m_lastRow->setVisible(last.has_value());
    if (last)
        m_lastValue->setText(RelativeTimeText::text(*last));
    adjustSize();
}

void BrowserCompanionStatusPopover::runDiagnostics()
{
    const QString extensionID
        = ChromeNativeHostInstaller::savedExtensionID(QSettings())
              .value_or(QString::fromLatin1(ChromeNativeHostInstaller::defaultExtensionID));
    m_diagnostics = ChromeNativeHostDoctor::run(extensionID, QCoreApplication::applicationDirPath(),
        ChromeNativeHostInstaller::userHomeDirectory(), QCoreApplication::applicationFilePath());
    showDiagnostics();
    // The rows are read one by one; what they come to is said at once, the problems first.
    QStringList problems;
    bool failed = false;
    int passed = 0;
    for (const ChromeNativeHostDiagnostic &row : *m_diagnostics) {
        if (row.severity == ChromeNativeHostDiagnostic::Severity::ok) {
            ++passed;
            continue;
        }
        failed = failed || row.severity == ChromeNativeHostDiagnostic::Severity::error;
        problems << row.title + (row.detail ? QStringLiteral(": ") + *row.detail : QString());
    }
    const QString summary = problems.isEmpty()
        ? QStringLiteral("Diagnosis: all %1 checks passed.").arg(passed)
        : QStringLiteral("Diagnosis: %1 of %2 checks found a problem. ")
                  .arg(problems.size())
                  .arg(m_diagnostics->size())
            + problems.join(QStringLiteral(" "));
    m_diagnosisSummary->report(summary, failed ? StatusLine::Kind::error : StatusLine::Kind::result, true);
}

void BrowserCompanionStatusPopover::showDiagnostics()
{
    while (QLayoutItem *item = m_diagnosisRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_diagnostics) {
        for (const ChromeNativeHostDiagnostic &row : *m_diagnostics)
            m_diagnosisRows->addWidget(diagnosticRow(row, m_diagnosisArea));
    }
    m_diagnosisArea->setVisible(m_diagnostics.has_value());
    adjustSize();
}

void BrowserCompanionStatusPopover::openInstallSheet()
{
    auto *sheet = new BrowserCompanionInstallSheet(m_sheetParent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}
