#include "UI/Shell/OnboardingView.h"

#include "Install/AppInstallation.h"
#include "Permissions/PermissionsModel.h"
#include "Platform/MicrophoneMissing.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Shell/PermissionHelp.h"
#include "UI/Shell/PermissionRow.h"
#include "UI/Shell/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const auto allowTitle = QStringLiteral("Allow…");
// Where nothing can be allowed (no sound server, or one Tandrel cannot reach):
// the button shows what to do instead.
const auto howToFixTitle = QStringLiteral("How to Fix…");
const auto openSettingsTitle = QStringLiteral("Open Settings");

QLabel *secondary(const QString &text, QWidget *parent, double scale = 1.0)
{
    auto *label = new WrappingLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(std::max(7.0, font.pointSizeF() * scale));
        label->setFont(font);
    }
    return label;
}

} // namespace

int OnboardingView::readyCount(const PermissionsModel &permissions)
{
    return int(permissions.screenRecording()) + int(permissions.accessibility())
        + int(permissions.inputMonitoring());
}

OnboardingView::OnboardingView(
    PermissionsModel *permissions, Mode mode, std::function<bool()> needsInstallation, QWidget *parent)
    : QWidget(parent)
    , m_permissions(permissions)
    , m_mode(mode)
    , m_needsInstallation(needsInstallation ? std::move(needsInstallation) : std::function<bool()>([] {
        return AppInstallation::needsInstallation();
    }))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The scrolling checklist over a bar with the buttons, both 680 wide at most
    // and centred: the buttons stay in view however far the list scrolls.
    auto *frame = new QWidget(this);
    frame->setMaximumWidth(maximumListWidth);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    // Centred: the frame takes the room up to its width, the stretches the rest.
    outer->addStretch(1);
    outer->addWidget(frame, 1000);
    outer->addStretch(1);
    m_scroll = new QScrollArea(frame);
    m_scroll->setAccessibleName(QStringLiteral("Permissions"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(minimumListHeight);
    frameColumn->addWidget(m_scroll, 1);

    m_content = new QWidget(m_scroll);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(18);
    // Placed while still empty: placing the filled list would lay out all its
    // wrapped texts once more before the first showing lays them out for real.
    m_scroll->setWidget(m_content);

    m_heading = new QLabel(mode == Mode::onboarding ? QStringLiteral("Make room for your tandrel")
                                                    : QStringLiteral("Permissions"),
        m_content);
    QFont large = m_heading->font();
    large.setPointSizeF(large.pointSizeF() * 2.0);
    large.setBold(true);
    m_heading->setFont(large);
    column->addWidget(m_heading);
    column->addWidget(
        secondary(QStringLiteral("Allow three permissions to capture your workflow. Tandrel checks each "
                                 "one automatically as you finish."),
            m_content));

    auto *progressRow = new QHBoxLayout;
    auto *shield = new QLabel(m_content);
    AccessibleKind::hideDecoration(shield);
    shield->setPixmap(SymbolIcon::icon(QStringLiteral("checkmark.shield")).pixmap(18, 18));
    m_progress = new QLabel(m_content);
    progressRow->addWidget(shield);
    progressRow->addWidget(m_progress, 1);
    column->addLayout(progressRow);

    auto addRow = [&](const QString &title, const QString &detail, PermissionPane pane,
                      std::function<void()> action) {
        // The accessibility row's remedy is the hint below it.
        auto *row = new PermissionRow(title, detail, PermissionHelp::checks(pane),
            pane == PermissionPane::accessibility ? QString() : PermissionHelp::remedy(pane), m_content);
        row->setAction(std::move(action));
        m_rows.push_back(row);
        return row;
    };
    column->addWidget(addRow(QStringLiteral("Screen Recording"),
        QStringLiteral("Capture the screen as you demonstrate a workflow."), PermissionPane::screenCapture,
        [this] { m_permissions->requestScreenRecording(); }));
    m_alreadyAllowed
        = new QPushButton(QStringLiteral("Already allowed it? Open Screen Recording settings"), m_content);
    m_alreadyAllowed->setFlat(true);
    connect(m_alreadyAllowed, &QPushButton::clicked, this,
        [this] { m_permissions->openScreenRecordingSettings(); });
    column->addWidget(m_alreadyAllowed, 0, Qt::AlignLeft);

    auto *a11yColumn = new QVBoxLayout;
    a11yColumn->setSpacing(12);
    a11yColumn->addWidget(addRow(QStringLiteral("Accessibility"),
        QStringLiteral("Read interface elements and identify password fields for redaction."),
        PermissionPane::accessibility, [this] { m_permissions->requestAccessibility(); }));
    m_dragHint = new QWidget(m_content);
    auto *hintColumn = new QVBoxLayout(m_dragHint);
    hintColumn->setContentsMargins(12, 0, 12, 8);
    hintColumn->setSpacing(4);
    auto *hintTitle = new QLabel(QStringLiteral("Turn on assistive technologies"), m_dragHint);
    QFont bold = hintTitle->font();
    bold.setBold(true);
    hintTitle->setFont(bold);
    hintColumn->addWidget(hintTitle);
    hintColumn->addWidget(
        secondary(QStringLiteral("The accessibility bus is off: until it is on, every key you type "
                                 "is recorded as [REDACTED] and clicks name no control. Open Settings "
                                 "above asks the desktop to turn it on. If it stays off, enable "
                                 "assistive technologies in your desktop's accessibility settings, "
                                 "then choose Check again. Without an accessibility bus at all, "
                                 "install the at-spi2-core package."),
            m_dragHint, 0.9));
    a11yColumn->addWidget(m_dragHint);
    column->addLayout(a11yColumn);

    column->addWidget(addRow(QStringLiteral("Input Monitoring"),
        QStringLiteral("Include clicks and keystrokes in your recording’s event log."),
        PermissionPane::inputEvents, [this] { m_permissions->requestInputMonitoring(); }));

    m_voiceToggle = new QToolButton(m_content);
    m_voiceToggle->setText(QStringLiteral("Optional: voice notes"));
    m_voiceToggle->setCheckable(true);
    m_voiceToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_voiceToggle->setAutoRaise(true);
    column->addWidget(m_voiceToggle, 0, Qt::AlignLeft);
    m_voiceSection = new QWidget(m_content);
    auto *voiceColumn = new QVBoxLayout(m_voiceSection);
    voiceColumn->setContentsMargins(0, 12, 0, 0);
    voiceColumn->setSpacing(12);
    voiceColumn->addWidget(
        addRow(QStringLiteral("Microphone"), QStringLiteral("Add spoken notes while recording."),
            PermissionPane::microphone, [this] { m_permissions->requestMicrophone(); }));
    voiceColumn->addWidget(addRow(QStringLiteral("Speech Recognition"),
        QStringLiteral("Transcribe voice notes on your computer."), PermissionPane::speechRecognition,
        [this] { m_permissions->requestSpeech(); }));
    column->addWidget(m_voiceSection);
    connect(m_voiceToggle, &QToolButton::toggled, this, &OnboardingView::setVoiceExpanded);

    column->addWidget(
        secondary(QStringLiteral("Tandrel checks again every second while this list is open. Programs "
                                 "learn that accessibility is on when they start: if a row stays unchecked "
                                 "after you turned it on, quit Tandrel and start it again."),
            m_content, 0.85));

    column->addStretch(1);

    m_buttonBar = new QWidget(frame);
    auto *buttons = new QHBoxLayout(m_buttonBar);
    buttons->setContentsMargins(32, 10, 32, 14);
    m_checkAgain = new QPushButton(QStringLiteral("Check again"), m_buttonBar);
    connect(m_checkAgain, &QPushButton::clicked, this, [this] { m_permissions->refresh(); });
    buttons->addWidget(m_checkAgain);
    buttons->addStretch(1);
    if (mode == Mode::settings) {
        m_done = new QPushButton(QStringLiteral("Done"), m_buttonBar);
        m_done->setDefault(true);
        m_done->setAutoDefault(true);
        connect(m_done, &QPushButton::clicked, this, &OnboardingView::doneClicked);
        buttons->addWidget(m_done);
    }
    frameColumn->addWidget(m_buttonBar);

    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, m_permissions, &PermissionsModel::refresh);
    connect(m_permissions, &PermissionsModel::changed, this, &OnboardingView::refreshView);
    // Sized before it is first shown (the settings sheet) with the section as it will open.
    setVoiceExpanded(mode == Mode::settings);
    refreshView();
}

QSize OnboardingView::sizeHint() const
{
    // The whole checklist at its widest, so a window can open without a scroll bar where the screen allows.
    QLayout *column = m_content->layout();
    column->activate();
    const int listHeight = column->hasHeightForWidth() ? column->totalHeightForWidth(maximumListWidth)
                                                       : column->totalSizeHint().height();
    return QSize(maximumListWidth,
        std::max(minimumListHeight, listHeight + 2 * m_scroll->frameWidth())
            + m_buttonBar->sizeHint().height());
}

void OnboardingView::setVoiceExpanded(bool expanded)
{
    const QSignalBlocker blocker(m_voiceToggle);
    m_voiceToggle->setChecked(expanded);
    m_voiceToggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_voiceSection->setVisible(expanded);
    if (expanded)
        refreshView();
}

bool OnboardingView::voiceSectionExpanded() const
{
    return m_voiceToggle->isChecked();
}

QString OnboardingView::heading() const
{
    return m_heading->text();
}

QString OnboardingView::progressText() const
{
    return m_progress->text();
}

PermissionRow *OnboardingView::row(int index) const
{
    return m_rows.at(static_cast<size_t>(index));
}

void OnboardingView::refreshView()
{
    const PermissionsModel &p = *m_permissions;
    m_progress->setText(QStringLiteral("%1 of 3 required permissions ready").arg(readyCount(p)));
    m_rows[0]->setState(p.screenRecording(), p.screenRequested() ? openSettingsTitle : allowTitle);
    m_rows[1]->setState(p.accessibility(), openSettingsTitle);
    m_rows[2]->setState(p.inputMonitoring(), allowTitle);
    // The voice rows are read while they can be seen; unfolding them reads them.
    if (m_voiceSection->isVisibleTo(this)) {
        // Why the microphone is missing is the voice banner's reading: the sound server's state.
        if (!p.microphone())
            m_rows[3]->setRemedy(MicrophoneMissing::reason(p.soundServer()));
        m_rows[3]->setState(
            p.microphone(), p.soundServer() == SoundServerState::running ? allowTitle : howToFixTitle);
        m_rows[4]->setState(p.speech(), allowTitle);
    }
    m_alreadyAllowed->setVisible(!p.screenRecording());
    m_dragHint->setVisible(!p.accessibility());
    const bool enabled = !m_needsInstallation();
    m_content->setEnabled(enabled);
    m_buttonBar->setEnabled(enabled);
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each appearance starts over: settings opens the voice section, onboarding keeps it closed.
    setVoiceExpanded(m_mode == Mode::settings);
    m_permissions->refresh();
    m_poll.start();
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    m_poll.stop();
    QWidget::hideEvent(event);
}
