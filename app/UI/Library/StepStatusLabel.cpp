#include "UI/Library/StepStatusLabel.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"

#include <QHBoxLayout>
#include <QLabel>

StepStatusLabel::StepStatusLabel(ProjectStepStatus status, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_icon = new QLabel(this);
    AccessibleKind::hideDecoration(m_icon);
    m_text = new QLabel(this);
    LibraryStyle::caption(m_text);
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
    setStatus(status);
}

void StepStatusLabel::setStatus(ProjectStepStatus status)
{
    m_text->setText(title(status));
    m_icon->setPixmap(LibraryStyle::symbolPixmap(symbol(status), 12));
    LibraryStyle::setTone(
        m_text, isGreen(status) ? LibraryStyle::Tone::green : LibraryStyle::Tone::secondary);
}

QString StepStatusLabel::text() const
{
    return m_text->text();
}

QString StepStatusLabel::title(ProjectStepStatus status)
{
    switch (status) {
    case ProjectStepStatus::notStarted:
        return QStringLiteral("Not Started");
    case ProjectStepStatus::draft:
        return QStringLiteral("Draft");
    case ProjectStepStatus::complete:
        return QStringLiteral("Complete");
    }
    return {};
}

QString StepStatusLabel::symbol(ProjectStepStatus status)
{
    switch (status) {
    case ProjectStepStatus::notStarted:
        return QStringLiteral("circle");
    case ProjectStepStatus::draft:
        return QStringLiteral("pencil.circle");
    case ProjectStepStatus::complete:
        return QStringLiteral("checkmark.circle.fill");
    }
    return {};
}
