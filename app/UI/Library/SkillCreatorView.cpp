#include "UI/Library/SkillCreatorView.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Shell/RecordButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SkillCreatorView::SkillCreatorView(CaptureCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Skill Creator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Skill Creator"), this);
    LibraryStyle::title2(title);
    auto *text = new QLabel(
        QStringLiteral("Record a process, then refine the generated skill in the Skills Library."), this);
    LibraryStyle::callout(text);
    LibraryStyle::setTone(text, LibraryStyle::Tone::secondary);
    texts->addWidget(title);
    texts->addWidget(text);
    header->addLayout(texts);
    header->addStretch(1);
    m_record = new RecordButton(coordinator, RecordingTarget::standalone(),
        QStringLiteral("Record Skill Workflow"), QStringLiteral("mic.fill"), true, this);
    header->addWidget(m_record, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(LibraryStyle::divider(this));

    auto *placeholder = new QVBoxLayout;
    placeholder->setSpacing(10);
    placeholder->addStretch(1);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("hammer"), 40));
    icon->setAlignment(Qt::AlignCenter);
    auto *ready = new QLabel(QStringLiteral("Ready to Capture"), this);
    LibraryStyle::title3(ready);
    ready->setAlignment(Qt::AlignCenter);
    auto *description = new QLabel(
        QStringLiteral("Use a workflow recording as the source material for a reusable skill."), this);
    LibraryStyle::setTone(description, LibraryStyle::Tone::secondary);
    description->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(icon);
    placeholder->addWidget(ready);
    placeholder->addWidget(description);
    placeholder->addStretch(1);
    layout->addLayout(placeholder, 1);
}
