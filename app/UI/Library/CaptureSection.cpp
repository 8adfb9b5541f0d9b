#include "UI/Library/CaptureSection.h"

#include "Capture/CaptureCoordinator.h"
#include "Model/LibraryModel.h"
#include "UI/Access/OutOfUse.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr const char *actionProperty = "captureAction";

} // namespace

CaptureSection::CaptureSection(CaptureCoordinator *coordinator, LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_library(library)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setSpacing(12);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(4);
    layout->addLayout(m_buttonRow);
    m_explanation = new QLabel(QString::fromUtf8(CaptureSectionModel::explanation), this);
    m_explanation->setWordWrap(true);
    m_explanation->setAlignment(Qt::AlignCenter);
    LibraryStyle::caption(m_explanation);
    LibraryStyle::setTone(m_explanation, LibraryStyle::Tone::secondary);
    layout->addWidget(m_explanation);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setContentsMargins(8, 0, 8, 0);
    LibraryStyle::caption(m_status);
    LibraryStyle::setTone(m_status, LibraryStyle::Tone::secondary);
    layout->addWidget(m_status);

    m_enrichment = new QWidget(this);
    m_enrichment->setToolTip(QString::fromUtf8(CaptureSectionModel::enrichmentHelp));
    auto *enrichment = new QHBoxLayout(m_enrichment);
    enrichment->setContentsMargins(8, 0, 8, 0);
    enrichment->setSpacing(6);
    auto *spinner = new QProgressBar(m_enrichment);
    spinner->setRange(0, 0);
    spinner->setMaximumSize(48, 8);
    spinner->setTextVisible(false);
    auto *enrichmentText = new QLabel(QString::fromUtf8(CaptureSectionModel::enrichmentText), m_enrichment);
    LibraryStyle::caption(enrichmentText);
    LibraryStyle::setTone(enrichmentText, LibraryStyle::Tone::secondary);
    enrichment->addStretch(1);
    enrichment->addWidget(spinner);
    enrichment->addWidget(enrichmentText);
    enrichment->addStretch(1);
    layout->addWidget(m_enrichment);

    for (auto signal : { &CaptureCoordinator::isRecordingChanged, &CaptureCoordinator::isStoppingChanged,
             &CaptureCoordinator::isCountingDownChanged, &CaptureCoordinator::isTranscribingVoiceChanged,
             &CaptureCoordinator::currentSessionKindChanged, &CaptureCoordinator::lastEventDescriptionChanged,
             &CaptureCoordinator::isEnrichingBriefChanged, &CaptureCoordinator::voiceStateChanged })
        connect(coordinator, signal, this, &CaptureSection::refresh);
    refresh();
}

QToolButton *CaptureSection::button(CaptureSectionModel::Action action) const
{
    for (QToolButton *button : m_buttons) {
        if (button->property(actionProperty).toInt() == static_cast<int>(action))
            return button;
    }
    return nullptr;
}

QString CaptureSection::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

bool CaptureSection::showsEnrichment() const
{
    return !m_enrichment->isHidden();
}

bool CaptureSection::showsExplanation() const
{
    return !m_explanation->isHidden();
}

void CaptureSection::refresh()
{
    using namespace CaptureSectionModel;
    const State state = State::of(*m_coordinator);
    const QList<Button> wanted = CaptureSectionModel::buttons(state);
    // Buttons are reused while the set of actions stays; a click may be running.
    bool sameActions = wanted.size() == m_buttons.size();
    for (qsizetype i = 0; sameActions && i < wanted.size(); ++i)
        sameActions = m_buttons[i]->property(actionProperty).toInt() == static_cast<int>(wanted[i].action);
    if (!sameActions) {
        for (QToolButton *old : std::as_const(m_buttons)) {
            old->hide();
            old->deleteLater();
        }
        m_buttons.clear();
        for (const Button &wantedButton : wanted) {
            auto *button = new QToolButton(this);
            button->setProperty(actionProperty, static_cast<int>(wantedButton.action));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setMinimumHeight(42);
            button->setIconSize(QSize(16, 16));
            const Action action = wantedButton.action;
            connect(button, &QToolButton::clicked, this, [this, action] { perform(action); });
            // Widths follow the titles, so the longest ("Design & Dev") is not cut in a narrow sidebar.
            m_buttonRow->addWidget(button);
            m_buttons.append(button);
        }
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const Button &wantedButton = wanted[i];
        QToolButton *button = m_buttons[i];
        // "&" is shown as typed, not taken as a mnemonic.
        button->setText(QString(wantedButton.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The style measures the label for eliding with each "&&" as typed, one "&" wider than
        // the size hint counts it: without the difference "Design & Dev" shows as "Desi… Dev".
        button->setMinimumWidth(button->sizeHint().width()
            + int(wantedButton.title.count(QLatin1Char('&'))) * button->fontMetrics().horizontalAdvance(QLatin1Char('&')));
        button->setIcon(SymbolIcon::icon(wantedButton.systemImage));
        button->setProperty("systemImage", wantedButton.systemImage);
        button->setToolTip(wantedButton.description);
        button->setAccessibleName(wantedButton.title);
        button->setAccessibleDescription(wantedButton.description);
        // One going out of use under the keys (Design & Dev once its
        // countdown runs) keeps them, so no other is spoken mid-countdown.
        OutOfUse::set(button, wantedButton.isDisabled);
        button->setProperty("isPrimary", wantedButton.isPrimary);
        button->setProperty("isDestructive", wantedButton.isDestructive);
        QString style = QStringLiteral(
            "QToolButton { border: 1px solid palette(mid); border-radius: 6px; padding: 4px 0px; }");
        if (wantedButton.isPrimary) {
            style = wantedButton.isDestructive
                ? QStringLiteral(
                    "QToolButton { background: #d93025; color: white; border-radius: 6px; padding: 4px 0px; }")
                : QStringLiteral(
                    "QToolButton { background: palette(highlight); color: palette(highlighted-text); "
                    "border-radius: 6px; padding: 4px 0px; }");
        } else if (wantedButton.isDestructive) {
            style = QStringLiteral(
                "QToolButton { border: 1px solid #d93025; color: #d93025; border-radius: 6px; "
                "padding: 4px 0px; }");
        }
        button->setStyleSheet(style + QStringLiteral(" QToolButton:disabled { color: palette(mid); }"));
    }
    m_explanation->setVisible(!state.isRecording);
    const std::optional<QString> status = CaptureSectionModel::statusLine(state);
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
    m_enrichment->setVisible(CaptureSectionModel::showsEnrichment(state));
}

void CaptureSection::perform(CaptureSectionModel::Action action)
{
    using Action = CaptureSectionModel::Action;
    if (const QToolButton *pressed = button(action); pressed && !OutOfUse::acts(pressed))
        return;
    switch (action) {
    case Action::sopCapture:
        m_coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
        break;
    case Action::designReview:
        m_coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
        break;
    case Action::skillCreator:
        m_library->navigate(LibrarySelection::skillCreator());
        break;
    case Action::stop:
        m_coordinator->stop();
        break;
    case Action::voice:
        m_coordinator->toggleVoiceNote();
        break;
    }
}
