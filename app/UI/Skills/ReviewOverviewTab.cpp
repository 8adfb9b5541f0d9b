#include "UI/Skills/ReviewOverviewTab.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *text(const QString &value, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget *titledSymbol(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(box);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(LibraryStyle::symbolPixmap(symbol, 14));
    auto *label = text(title, box);
    LibraryStyle::headline(label);
    row->addWidget(icon);
    row->addWidget(label, 1);
    return box;
}

} // namespace

ReviewOverviewTab::ReviewOverviewTab(QWidget *parent)
    : QScrollArea(parent)
{
    setAccessibleName(QStringLiteral("Overview"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void ReviewOverviewTab::render(const ExternalSkillReview &review)
{
    m_content = new QWidget;
    m_stack = new QVBoxLayout(m_content);
    m_stack->setContentsMargins(12, 12, 12, 12);
    m_stack->setSpacing(16);
    setWidget(m_content); // deletes the previous content

    if (!review.overview) {
        m_stack->addWidget(
            new UnavailableContentView(QStringLiteral("No overview"), QStringLiteral("doc.badge.ellipsis"),
                QStringLiteral(
                    "This review was created before overview extraction or no readable docs were found."),
                m_content));
        return;
    }
    const ReviewRepoOverview &overview = *review.overview;

    auto *summary = new QVBoxLayout;
    summary->setSpacing(8);
    QLabel *title = text(review.displayTitle(), m_content);
    LibraryStyle::title3(title);
    summary->addWidget(title);
    if (const auto description = overview.description ? overview.description : overview.skillDescription) {
        QLabel *label = text(*description, m_content);
        LibraryStyle::callout(label);
        LibraryStyle::setTone(label, LibraryStyle::Tone::secondary);
        summary->addWidget(label);
    }
    if (overview.frontmatterProblem) {
        QLabel *label = text(*overview.frontmatterProblem, m_content);
        LibraryStyle::callout(label);
        LibraryStyle::setTone(label, LibraryStyle::Tone::orange);
        summary->addWidget(label);
    }
    QStringList targets;
    for (InstallTargetKind kind : overview.detectedTargets)
        targets.append(rawValue(kind));
    addLabeledValues(QStringLiteral("Detected targets"), targets, summary);
    addLabeledValues(QStringLiteral("Skill files"), overview.skillFilePaths, summary);
    addLabeledValues(QStringLiteral("Dependency manifests"), overview.dependencyManifests, summary);
    m_stack->addLayout(summary);

    addHints(QStringLiteral("Install"), overview.installHints, QStringLiteral("square.and.arrow.down"));
    addHints(QStringLiteral("Usage"), overview.usageHints, QStringLiteral("terminal"));
    addHints(QStringLiteral("Triggers"), overview.triggerHints, QStringLiteral("bolt"));

    auto *primary = new QVBoxLayout;
    primary->setSpacing(6);
    primary->addWidget(titledSymbol(QStringLiteral("doc.richtext"),
        overview.primaryDocPath.value_or(QStringLiteral("Primary document")), m_content));
    QLabel *preview = text(overview.primaryDocPreview.isEmpty()
            ? QStringLiteral("No readable README or SKILL.md preview was found.")
            : overview.primaryDocPreview,
        m_content);
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    primary->addWidget(preview);
    m_stack->addLayout(primary);
    m_stack->addStretch(1);
}

void ReviewOverviewTab::addLabeledValues(const QString &title, const QStringList &values, QVBoxLayout *into)
{
    if (values.isEmpty())
        return;
    auto *box = new QVBoxLayout;
    box->setSpacing(4);
    QLabel *heading = text(title, m_content);
    LibraryStyle::caption(heading);
    LibraryStyle::setTone(heading, LibraryStyle::Tone::secondary);
    QLabel *joined = text(values.join(QStringLiteral(", ")), m_content);
    LibraryStyle::caption(joined);
    box->addWidget(heading);
    box->addWidget(joined);
    into->addLayout(box);
}

void ReviewOverviewTab::addHints(const QString &title, const QStringList &values, const QString &symbol)
{
    if (values.isEmpty())
        return;
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(titledSymbol(symbol, title, m_content));
    for (const QString &value : values) {
        QLabel *line = text(value, m_content);
        LibraryStyle::monospacedCaption(line);
        box->addWidget(line);
    }
    m_stack->addLayout(box);
}

QStringList ReviewOverviewTab::shownTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    // Labels are made top to bottom, so creation order is reading order.
    const QList<QLabel *> labels = m_content->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}
