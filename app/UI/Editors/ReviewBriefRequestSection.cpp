#include "UI/Editors/ReviewBriefRequestSection.h"

#include "Capture/CaptureCoordinator.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Access/StatusLine.h"
#include "UI/Editors/CaptureRetryPresentation.h"
#include "UI/Editors/CardFrame.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/InlineMarkdown.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Text/WrappedMessageLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QColor bannerRed(0xd9, 0x30, 0x25);
const QColor bannerOrange(0xe8, 0x86, 0x0c);

// A text browser as tall as its text, so the screen's own scroll area scrolls it.
class FittingTextBrowser final : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QSize sizeHint() const override
    {
        const int height = static_cast<int>(document()->size().height()) + 2 * frameWidth() + 4;
        return { QTextBrowser::sizeHint().width(), height };
    }
    QSize minimumSizeHint() const override { return { 0, sizeHint().height() }; }
};

} // namespace

ReviewBriefRequestSection::ReviewBriefRequestSection(ReviewBriefRequest *request,
    CaptureCoordinator *coordinator, std::function<void(const QUrl &)> openLink, QWidget *parent)
    : QWidget(parent)
    , m_request(request)
    , m_coordinator(coordinator)
    , m_openLink(std::move(openLink))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(buildBanner());
    layout->addWidget(buildNewerBanner());
    layout->addWidget(buildHeader());
    // A line of its own across the section: a long error (a path, the
    // system's reason) wraps there instead of pushing the buttons aside.
    m_status = new StatusLine(this);
    layout->addWidget(m_status);

    m_body = new QStackedWidget(this);
    auto *preview = new FittingTextBrowser(m_body);
    preview->setAccessibleName(QStringLiteral("request.md preview"));
    m_preview = preview;
    m_preview->setOpenLinks(false);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_preview->viewport()->setAutoFillBackground(false);
    connect(m_preview, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (isFollowableLink(url) && m_openLink)
            m_openLink(url);
    });
    m_body->addWidget(m_preview);
    m_body->addWidget(buildEditorPage());
    layout->addWidget(m_body);

    connect(m_request, &ReviewBriefRequest::textReplaced, this, &ReviewBriefRequestSection::refreshText);
    connect(m_request, &ReviewBriefRequest::stateChanged, this, &ReviewBriefRequestSection::refreshState);
    if (m_coordinator)
        connect(m_coordinator, &CaptureCoordinator::lastOutputFailureChanged, this,
            &ReviewBriefRequestSection::refreshState);
    refreshText();
    refreshState();
}

bool ReviewBriefRequestSection::isFollowableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https")
        || scheme == QStringLiteral("mailto");
}

bool ReviewBriefRequestSection::showsEditor() const
{
    return m_body->currentWidget() == m_editorPage;
}

QWidget *ReviewBriefRequestSection::buildBanner()
{
    auto *card = new CardFrame(0.08, this);
    card->setTint(bannerRed);
    m_banner = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *symbol = new QLabel(card);
    AccessibleKind::hideDecoration(symbol);
    symbol->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("doc.badge.exclamationmark"), 16));
    row->addWidget(symbol);
    m_bannerMessage = new QLabel(card);
    m_bannerMessage->setTextFormat(Qt::PlainText);
    m_bannerMessage->setWordWrap(true);
    LibraryStyle::setTone(m_bannerMessage, LibraryStyle::Tone::red);
    row->addWidget(m_bannerMessage, 1);
    m_retry = new QPushButton(QStringLiteral("Retry Review Brief"), card);
    m_retry->setDefault(true);
    m_retry->setToolTip(QStringLiteral("Retry Review Brief generation from completed capture evidence."));
    connect(m_retry, &QPushButton::clicked, this, &ReviewBriefRequestSection::retry);
    row->addWidget(m_retry);
    return card;
}

QWidget *ReviewBriefRequestSection::buildNewerBanner()
{
    auto *card = new CardFrame(0.10, this);
    card->setTint(bannerOrange);
    m_newerBanner = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *symbol = new QLabel(card);
    symbol->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("arrow.triangle.2.circlepath"), 16));
    row->addWidget(symbol);
    auto *message = new QLabel(QStringLiteral("A newer Review Brief was written to request.md while you were "
                                              "editing. Your edits stay here until you choose."),
        card);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    row->addWidget(message, 1);
    m_keepEdits = new QPushButton(QStringLiteral("Keep My Edits"), card);
    m_keepEdits->setToolTip(
        QStringLiteral("Go on editing; saving asks before it replaces the newer request.md."));
    connect(m_keepEdits, &QPushButton::clicked, this, [this] {
        m_request->keepEditsOverNewer();
        returnFocusToText();
    });
    row->addWidget(m_keepEdits);
    m_showNewer = new QPushButton(QStringLiteral("Show Newer Brief"), card);
    m_showNewer->setToolTip(QStringLiteral("Show the newer request.md and drop your unsaved edits."));
    connect(m_showNewer, &QPushButton::clicked, this, [this] {
        m_request->showNewerFromDisk();
        returnFocusToText();
    });
    row->addWidget(m_showNewer);
    card->setVisible(false);
    return card;
}

QWidget *ReviewBriefRequestSection::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto *title = new QLabel(QStringLiteral("Review Brief Markdown"), header);
    LibraryStyle::headline(title);
    m_path = new ElidedLabel(header);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::monospacedCaption(m_path);
    LibraryStyle::setTone(m_path, LibraryStyle::Tone::secondary);
    titles->addWidget(title);
    titles->addWidget(m_path);
    row->addLayout(titles, 1);

    m_unsaved = LibraryStyle::symbolLabel(QStringLiteral("exclamationmark.circle.fill"),
        QStringLiteral("Unsaved changes"), LibraryStyle::Tone::orange, header);
    row->addWidget(m_unsaved, 0, Qt::AlignBottom);
    m_mode = new QPushButton(header);
    connect(m_mode, &QPushButton::clicked, m_request, &ReviewBriefRequest::toggleEditing);
    row->addWidget(m_mode, 0, Qt::AlignBottom);
    return header;
}

QWidget *ReviewBriefRequestSection::buildEditorPage()
{
    m_editorPage = new QWidget(m_body);
    auto *layout = new QVBoxLayout(m_editorPage);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new CodeEditorView(m_editorPage);
    m_editor->setAccessibleName(QStringLiteral("Review brief request"));
    m_editor->setLanguage(SkillFileLanguage::markdown);
    m_editor->setEditable(true);
    m_editor->setMinimumHeight(420);
    connect(m_editor, &CodeEditorView::textEdited, m_request, &ReviewBriefRequest::setText);
    connect(m_editor, &CodeEditorView::selectedTextChanged, m_request, &ReviewBriefRequest::setSelectedText);
    layout->addWidget(m_editor);

    auto *buttons = new QHBoxLayout();
    m_revert = new QPushButton(
        SymbolIcon::icon(QStringLiteral("arrow.counterclockwise")), QStringLiteral("Revert"), m_editorPage);
    m_revert->setToolTip(
        QStringLiteral("Discard unsaved inline edits and return to the last saved request.md."));
    connect(m_revert, &QPushButton::clicked, m_request, &ReviewBriefRequest::revert);
    m_save = new QPushButton(m_editorPage);
    m_save->setDefault(true);
    m_save->setToolTip(QStringLiteral("Write inline edits to request.md."));
    connect(m_save, &QPushButton::clicked, m_request, &ReviewBriefRequest::save);
    // Ctrl+S saves wherever the focus is in the window while the brief shows
    // (a header button, the preview, the sidebar), as Copy Prompt's key does;
    // with nothing to save it does nothing.
    auto *saveShortcut = new QAction(this);
    saveShortcut->setShortcut(QKeySequence::Save);
    saveShortcut->setShortcutContext(Qt::WindowShortcut);
    saveShortcut->setAutoRepeat(false);
    connect(saveShortcut, &QAction::triggered, this, [this] {
        if (m_request->hasUnsavedEdits())
            m_request->save();
    });
    addAction(saveShortcut);
    buttons->addWidget(m_revert);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    return m_editorPage;
}

// A stacked widget is as tall as its tallest page; the hidden page is left
// out of the sizing, so the editor is not stretched to the preview's length.
void ReviewBriefRequestSection::showPage(QWidget *page)
{
    if (m_body->currentWidget() == page && page->sizePolicy().verticalPolicy() != QSizePolicy::Ignored)
        return;
    for (QWidget *each : { static_cast<QWidget *>(m_preview), m_editorPage })
        each->setSizePolicy(each == page ? QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum)
                                         : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    m_body->setCurrentWidget(page);
    m_body->updateGeometry();
}

// The banner's button that had the focus is hidden with it; the focus goes
// back to the text, not to whatever control comes next.
void ReviewBriefRequestSection::returnFocusToText()
{
    if (showsEditor())
        m_editor->setFocus(Qt::OtherFocusReason);
    else
        m_preview->setFocus(Qt::OtherFocusReason);
}

void ReviewBriefRequestSection::refreshText()
{
    m_editor->setText(m_request->text());
    refreshPreviewIfStale();
}

void ReviewBriefRequestSection::refreshPreviewIfStale()
{
    if (m_previewText == m_request->text() && !m_previewText.isNull())
        return;
    m_previewText = m_request->text();
    m_preview->setHtml(InlineMarkdown::toHtml(m_previewText));
    m_preview->updateGeometry();
}

void ReviewBriefRequestSection::refreshState()
{
    const auto retry = CaptureRetryPresentation::reviewBriefState(
        m_coordinator ? m_coordinator->lastOutputFailure() : std::nullopt, m_request->session(),
        m_request->isFileAvailable());
    m_banner->setVisible(retry.needsRetry);
    m_bannerMessage->setText(retry.message);
    m_newerBanner->setVisible(m_request->hasNewerOnDisk());

    m_path->setFullText(m_request->filePath());
    const bool unsaved = m_request->hasUnsavedEdits();
    m_unsaved->setVisible(unsaved);
    if (const std::optional<QString> &status = m_request->statusMessage()) {
        const bool fresh
            = m_request->statusSerial() != std::exchange(m_statusSerial, m_request->statusSerial());
        m_status->report(
            *status, m_request->statusIsError() ? StatusLine::Kind::error : StatusLine::Kind::result, fresh);
    } else {
        m_status->clear();
    }

    const bool editing = m_request->isEditing();
    m_mode->setText(editing ? QStringLiteral("Preview") : QStringLiteral("Edit"));
    m_mode->setIcon(SymbolIcon::icon(editing ? QStringLiteral("eye") : QStringLiteral("square.and.pencil")));
    m_mode->setToolTip(editing ? QStringLiteral("Show the rendered Markdown preview.")
                               : QStringLiteral("Edit request.md without leaving Tandrel."));
    m_mode->setEnabled(m_request->isFileAvailable());
    showPage(editing ? m_editorPage : static_cast<QWidget *>(m_preview));

    m_revert->setEnabled(unsaved);
    m_save->setEnabled(unsaved);
    m_save->setText(unsaved ? QStringLiteral("Save Review Brief") : QStringLiteral("Saved"));
    m_save->setIcon(
        SymbolIcon::icon(unsaved ? QStringLiteral("tray.and.arrow.down") : QStringLiteral("checkmark.seal")));
    // The preview follows the working text, unsaved edits included.
    if (!editing)
        refreshPreviewIfStale();
}

void ReviewBriefRequestSection::retry()
{
    if (m_coordinator)
        m_request->retry(*m_coordinator);
}
