#include "UI/Skills/FindingDetail.h"

#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/ReviewPresentation.h"
#include "UI/Skills/ReviewSymbols.h"
#include "UI/Skills/TintedPanel.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel *plain(const QString &text, QWidget *parent, bool selectable = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void addSection(const QString &title, const QString &body, QWidget *parent, QVBoxLayout *into)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(4);
    QLabel *heading = plain(title, parent);
    LibraryStyle::headline(heading);
    QLabel *text = plain(body, parent, true);
    LibraryStyle::setTone(text, LibraryStyle::Tone::secondary);
    box->addWidget(heading);
    box->addWidget(text);
    into->addLayout(box);
}

} // namespace

FindingDetail::FindingDetail(QWidget *parent)
    : QWidget(parent)
{
    setMinimumWidth(280);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_empty = new UnavailableContentView(QStringLiteral("Select a finding"),
        QStringLiteral("shield.lefthalf.filled"),
        QStringLiteral("Pick a finding to see what it means and how to judge it."), m_stack);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setAccessibleName(QStringLiteral("Finding detail"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_scroll);
    layout->addWidget(m_stack);
}

bool FindingDetail::showsFinding() const
{
    return m_stack->currentWidget() == m_scroll;
}

void FindingDetail::render(const std::optional<SecurityFinding> &finding)
{
    if (!finding) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    const SecurityFinding shown = *finding;
    const SymbolLook severity = ReviewPresentation::severity(shown.severity);
    const SecurityCategoryExplainer explainer = FindingRules::explainer(shown.category);

    m_content = new QWidget;
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QWidget *badge = ReviewSymbols::label(severity.symbol, severity.text, severity.tone, m_content);
    for (QLabel *label : badge->findChildren<QLabel *>())
        LibraryStyle::headline(label);
    QLabel *title = plain(explainer.title, m_content);
    LibraryStyle::title3(title);
    m_open = new QPushButton(
        SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Open in Files"), m_content);
    connect(m_open, &QPushButton::clicked, this, [this, shown] { emit openRequested(shown); });
    header->addWidget(badge);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_open);
    stack->addLayout(header);

    QLabel *location = plain(FindingRules::location(shown), m_content, true);
    location->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    LibraryStyle::setTone(location, LibraryStyle::Tone::secondary);
    stack->addWidget(location);

    addSection(QStringLiteral("What this is"), explainer.whatItIs, m_content, stack);
    addSection(QStringLiteral("Why it can be dangerous"), explainer.risk, m_content, stack);
    addSection(QStringLiteral("How to judge this one"), explainer.howToJudge, m_content, stack);
    addSection(QStringLiteral("Why it was flagged"), shown.reason, m_content, stack);

    if (!shown.context.isEmpty()) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        QLabel *heading = plain(QStringLiteral("Code context"), m_content);
        LibraryStyle::headline(heading);
        auto *panel = new TintedPanel(m_content, 6, 10);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        QLabel *context = plain(shown.context, panel, true);
        context->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        panelLayout->addWidget(context);
        box->addWidget(heading);
        box->addWidget(panel);
        stack->addLayout(box);
    }

    QWidget *gauge = ReviewSymbols::label(
        QStringLiteral("gauge"), FindingRules::detectorLine(shown), LibraryStyle::Tone::secondary, m_content);
    stack->addWidget(gauge);
    stack->addStretch(1);
    m_scroll->setWidget(m_content);
    m_stack->setCurrentWidget(m_scroll);
}

QStringList FindingDetail::shownTexts() const
{
    QStringList texts;
    if (!showsFinding() || !m_content)
        return texts;
    for (const QLabel *label : m_content->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}
