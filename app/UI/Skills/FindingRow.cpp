#include "UI/Skills/FindingRow.h"

#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/ReviewPresentation.h"
#include "UI/Skills/ReviewSymbols.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The first `lines` lines of a text, with an ellipsis when more followed.
QString firstLines(const QString &text, int lines)
{
    const QStringList all = text.split(QLatin1Char('\n'));
    if (all.size() <= lines)
        return text;
    return all.mid(0, lines).join(QLatin1Char('\n')) + QStringLiteral("…");
}

} // namespace

FindingRow::FindingRow(const SecurityFinding &finding, QWidget *parent)
    : QWidget(parent)
    , m_finding(finding)
{
    const SymbolLook severity = ReviewPresentation::severity(finding.severity);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    QWidget *badge = ReviewSymbols::label(severity.symbol, severity.text, severity.tone, this);
    for (QLabel *label : badge->findChildren<QLabel *>()) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    auto *category = new ElidedLabel(finding.category, this, Qt::ElideRight);
    LibraryStyle::headline(category);
    m_location = new ElidedLabel(FindingRules::location(finding), this);
    LibraryStyle::caption(m_location);
    LibraryStyle::setTone(m_location, LibraryStyle::Tone::secondary);
    top->addWidget(badge);
    top->addWidget(category, 1);
    top->addWidget(m_location, 1, Qt::AlignRight);
    column->addLayout(top);

    // One line, cut at its end: a wrapped reason would outgrow the row's fixed height.
    auto *reason = new ElidedLabel(
        QString(finding.reason).replace(QLatin1Char('\n'), QLatin1Char(' ')), this, Qt::ElideRight);
    LibraryStyle::caption(reason);
    LibraryStyle::setTone(reason, LibraryStyle::Tone::secondary);
    column->addWidget(reason);

    if (!finding.context.isEmpty()) {
        m_context = new QLabel(firstLines(finding.context, 3), this);
        m_context->setTextFormat(Qt::PlainText);
        LibraryStyle::monospacedCaption(m_context);
        LibraryStyle::setTone(m_context, LibraryStyle::Tone::tertiary);
        column->addWidget(m_context);
    }
}

QString FindingRow::accessibleText(const SecurityFinding &finding)
{
    // The matched text itself; a finding read from an older record may only have its context.
    QString matched = finding.snippet.trimmed().isEmpty() ? finding.context : finding.snippet;
    matched = matched.simplified();
    // The badge's capitals would be spelt out by some readers: the word as a word.
    QString severity = ReviewPresentation::severity(finding.severity).text.toLower();
    if (!severity.isEmpty())
        severity[0] = severity[0].toUpper();
    QStringList parts { severity, finding.category, FindingRules::location(finding) };
    if (!matched.isEmpty())
        parts.append(matched);
    return parts.join(QStringLiteral(", "));
}
