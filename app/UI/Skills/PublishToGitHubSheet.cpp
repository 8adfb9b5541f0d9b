#include "UI/Skills/PublishToGitHubSheet.h"

#include "Skills/GitHubSkillPublisher.h"
#include "UI/Access/OutOfUse.h"
#include "UI/Access/StatusLine.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ReviewWorker.h"
#include "UI/Skills/SegmentedPicker.h"
#include "UI/Skills/TintedPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

void runPublisher(const Skill &skill, const std::optional<GitHubPublishOptions> &options)
{
    if (options)
        GitHubSkillPublisher::publish(skill, *options);
    else
        GitHubSkillPublisher::publishUpdate(skill);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PublishToGitHubSheet::PublishToGitHubSheet(
    const Skill &skill, std::function<void()> onPublished, QWidget *parent, Runner runner)
    : QDialog(parent)
    , m_skill(skill)
    , m_onPublished(std::move(onPublished))
    , m_runner(runner ? std::move(runner) : Runner(runPublisher))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Publish to GitHub"));
    setMinimumWidth(520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    m_heading = plainLabel(
        isPublished() ? QStringLiteral("Publish Update") : QStringLiteral("Publish to GitHub"), this);
    LibraryStyle::title2(m_heading);
    column->addWidget(m_heading);

    auto *notice
        = plainLabel(QStringLiteral("Publishing is explicit and one-way. Tandrel will not fetch, pull, "
                                    "force-push, or reconcile GitHub changes automatically."),
            this);
    notice->setWordWrap(true);
    LibraryStyle::callout(notice);
    LibraryStyle::setTone(notice, LibraryStyle::Tone::secondary);
    column->addWidget(notice);

    column->addWidget(buildSettings());
    column->addWidget(buildPackagePreview());

    m_errorLabel = new StatusLine(this, false);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::callout(m_errorLabel);
    column->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_primary = new QPushButton(this);
    m_primary->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);

    // Escape reaches reject() too; neither stops a running publication.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_primary, &QPushButton::clicked, this, &PublishToGitHubSheet::publish);
    render();
}

PublishSheetFactory PublishToGitHubSheet::factory()
{
    return [](const Skill &skill, std::function<void()> onPublished, QWidget *parent) -> QDialog * {
        return new PublishToGitHubSheet(skill, std::move(onPublished), parent);
    };
}

QWidget *PublishToGitHubSheet::buildSettings()
{
    auto *settings = new QWidget(this);
    auto *form = new QFormLayout(settings);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignLeft);
    if (!isPublished()) {
        m_repoName = new QLineEdit(m_skill.metadata.slug + QStringLiteral("-skill"), settings);
        m_repoName->setAccessibleName(QStringLiteral("Repository name"));
        m_description = new QLineEdit(m_skill.metadata.description, settings);
        m_description->setAccessibleName(QStringLiteral("Description"));
        m_visibility = new SegmentedPicker(settings);
        m_visibility->setAccessibleName(QStringLiteral("Visibility"));
        for (GitHubRepositoryVisibility visibility : allGitHubRepositoryVisibilities())
            m_visibility->addSegment(visibility == GitHubRepositoryVisibility::publicRepo
                    ? QStringLiteral("Public")
                    : QStringLiteral("Private"));
        m_visibility->setCurrentIndex(
            int(allGitHubRepositoryVisibilities().indexOf(GitHubRepositoryVisibility::privateRepo)));
        m_includeReadme = new QCheckBox(QStringLiteral("Generate README.md if missing"), settings);
        m_includeReadme->setChecked(true);
        form->addRow(QStringLiteral("Repository name"), m_repoName);
        form->addRow(QStringLiteral("Description"), m_description);
        form->addRow(QStringLiteral("Visibility"), m_visibility);
        form->addRow(QString(), m_includeReadme);
        connect(m_repoName, &QLineEdit::textChanged, this, &PublishToGitHubSheet::render);
    } else {
        const GitHubPublication &publication = *m_skill.metadata.githubPublication;
        m_repository = plainLabel(publication.repoURL, settings);
        m_repository->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_lastPublished = plainLabel(
            QLocale().toString(publication.lastPublishedAt.toLocalTime(), QLocale::ShortFormat), settings);
        form->addRow(QStringLiteral("Repository"), m_repository);
        form->addRow(QStringLiteral("Last published"), m_lastPublished);
    }
    return settings;
}

QWidget *PublishToGitHubSheet::buildPackagePreview()
{
    auto *preview = new QWidget(this);
    auto *column = new QVBoxLayout(preview);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = plainLabel(QStringLiteral("Package files"), preview);
    LibraryStyle::headline(title);
    auto *caption = plainLabel(QStringLiteral("Tandrel metadata such as skill.json is excluded."), preview);
    LibraryStyle::caption(caption);
    LibraryStyle::setTone(caption, LibraryStyle::Tone::secondary);

    auto *scroll = new QScrollArea(preview);
    scroll->setAccessibleName(QStringLiteral("Package files"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumHeight(90);
    scroll->setMaximumHeight(150);
    auto *box = new TintedPanel(nullptr, 6, 8);
    m_previewRows = new QVBoxLayout(box);
    m_previewRows->setSpacing(3);
    m_previewRows->setAlignment(Qt::AlignTop);
    scroll->setWidget(box);

    column->addWidget(title);
    column->addWidget(caption);
    column->addWidget(scroll);
    return preview;
}

bool PublishToGitHubSheet::isPublished() const
{
    return m_skill.metadata.githubPublication.has_value();
}

GitHubPublishOptions PublishToGitHubSheet::options() const
{
    GitHubPublishOptions options;
    if (isPublished())
        return options;
    options.repoName = m_repoName->text().trimmed();
    options.description = m_description->text();
    options.visibility = allGitHubRepositoryVisibilities().value(m_visibility->currentIndex());
    options.includeReadme = m_includeReadme->isChecked();
    return options;
}

void PublishToGitHubSheet::publish()
{
    if (m_isPublishing || (!isPublished() && m_repoName->text().trimmed().isEmpty()))
        return;
    m_isPublishing = true;
    m_error.reset();
    m_focusBackToPrimary = m_primary->hasFocus();
    render();

    const std::optional<GitHubPublishOptions> chosen
        = isPublished() ? std::nullopt : std::optional<GitHubPublishOptions>(options());
    // The run holds copies, never the sheet: it may be closed and deleted first.
    QPointer<PublishToGitHubSheet> sheet(this);
    QPointer<QObject> presenter = parentWidget() ? static_cast<QObject *>(parentWidget()) : qApp;
    ReviewWorker::run([runner = m_runner, skill = m_skill, chosen] { runner(skill, chosen); },
        [sheet, presenter, onPublished = m_onPublished](const std::optional<QString> &error) {
            if (sheet)
                sheet->finish(error);
            if (error)
                return;
            if (presenter && onPublished)
                onPublished();
            if (sheet)
                sheet->accept();
        });
}

void PublishToGitHubSheet::finish(const std::optional<QString> &error)
{
    m_isPublishing = false;
    m_error = error;
    render();
    // The keys come back to Publish only where the run left them nowhere: a
    // place the person moved to while it ran stands (a Space meant for it
    // must not publish again).
    const QWidget *keys = focusWidget();
    const bool keysLeftNowhere = !keys || keys == m_primary || !keys->isEnabled() || !keys->isVisible();
    if (std::exchange(m_focusBackToPrimary, false) && keysLeftNowhere && m_primary->isEnabled() && isVisible()
        && !m_primary->hasFocus())
        m_primary->setFocus(Qt::OtherFocusReason);
    // Heard where the focus is, also where its words are the last failure's.
    if (error)
        m_errorLabel->report(*error, StatusLine::Kind::error);
}

void PublishToGitHubSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refreshPreview();
}

QStringList PublishToGitHubSheet::previewRows() const
{
    QStringList rows;
    for (int i = 0; i < m_previewRows->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(m_previewRows->itemAt(i)->widget()))
            rows.append(label->text());
    }
    return rows;
}

void PublishToGitHubSheet::refreshPreview()
{
    QStringList paths;
    try {
        paths = GitHubSkillPublisher::publishableRelativePaths(m_skill);
    } catch (...) {
        paths.clear(); // an unreadable package only empties the preview
    }
    while (QLayoutItem *item = m_previewRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *box = m_previewRows->parentWidget();
    for (const QString &path : paths.mid(0, previewRowLimit)) {
        auto *row = plainLabel(path, box);
        LibraryStyle::monospacedCaption(row);
        m_previewRows->addWidget(row);
    }
    if (paths.size() > previewRowLimit) {
        auto *more = plainLabel(QStringLiteral("+ %1 more").arg(paths.size() - previewRowLimit), box);
        LibraryStyle::caption(more);
        LibraryStyle::setTone(more, LibraryStyle::Tone::secondary);
        m_previewRows->addWidget(more);
    }
}

void PublishToGitHubSheet::render()
{
    const QString primaryTitle = isPublished() ? QStringLiteral("Publish Update") : QStringLiteral("Publish");
    m_primary->setText(m_isPublishing ? QStringLiteral("Publishing...") : primaryTitle);
    // Publishing under the keys keeps them on the button, busy, rather than
    // handing them to Cancel and back while the run lasts.
    const QString publishing = QStringLiteral("Publishing...");
    OutOfUse::set(m_primary, m_isPublishing || (!isPublished() && m_repoName->text().trimmed().isEmpty()),
        m_isPublishing ? publishing : QString());
    // Heard at the press, wherever the keys are; an outcome that comes
    // before it is heard takes its place.
    if (m_isPublishing)
        m_errorLabel->report(publishing, StatusLine::Kind::progress, false);
    else if (m_error)
        m_errorLabel->report(*m_error, StatusLine::Kind::error, false);
    else
        m_errorLabel->clear();
    refreshPreview();
}
