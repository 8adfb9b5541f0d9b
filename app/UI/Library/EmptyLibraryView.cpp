#include "UI/Library/EmptyLibraryView.h"

#include "UI/Library/LibraryStyle.h"
#include "UI/Shell/RecordButton.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyLibraryView::EmptyLibraryView(CaptureCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto *title = new QLabel(QStringLiteral("Tandrel"), this);
    LibraryStyle::largeTitle(title);
    title->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("Record a workflow or create a project."), this);
    LibraryStyle::setTone(text, LibraryStyle::Tone::secondary);
    text->setAlignment(Qt::AlignCenter);
    m_record = new RecordButton(coordinator, RecordingTarget::standalone(), std::nullopt,
        QStringLiteral("record.circle"), false, this);
    m_record->setMinimumHeight(40);
    m_record->setIconSize(QSize(22, 22));
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(m_record, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
