#include "UI/Editors/WalkthroughVideoRow.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Editors/CardFrame.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

WalkthroughVideoRow::WalkthroughVideoRow(std::function<void(const QString &)> openFile, QWidget *parent)
    : QWidget(parent)
    , m_openFile(std::move(openFile))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_missing = new QLabel(QStringLiteral("No walkthrough video found."), m_stack);
    m_missing->setAlignment(Qt::AlignCenter);
    m_missing->setMinimumHeight(120);
    LibraryStyle::setTone(m_missing, LibraryStyle::Tone::secondary);
    m_stack->addWidget(m_missing);

    m_card = new CardFrame(0.08, m_stack);
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto *symbol = new QLabel(m_card);
    AccessibleKind::hideDecoration(symbol);
    symbol->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("play.rectangle"), 28));
    row->addWidget(symbol);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Walkthrough Video"), m_card);
    LibraryStyle::headline(title);
    m_fileName = new QLabel(m_card);
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::caption(m_fileName);
    LibraryStyle::setTone(m_fileName, LibraryStyle::Tone::secondary);
    texts->addWidget(title);
    texts->addWidget(m_fileName);
    row->addLayout(texts);
    row->addStretch(1);
    m_open = new QPushButton(SymbolIcon::icon(QStringLiteral("play")), QStringLiteral("Open Video"), m_card);
    m_open->setToolTip(QStringLiteral("Open the walkthrough video in the default video player."));
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_video && m_openFile)
            m_openFile(*m_video);
    });
    row->addWidget(m_open);
    m_stack->addWidget(m_card);
    showSession(Session {});
}

bool WalkthroughVideoRow::showsVideo() const
{
    return m_stack->currentWidget() == m_card;
}

void WalkthroughVideoRow::showSession(const Session &session)
{
    m_video = session.folder.isEmpty() ? std::nullopt : session.existingWalkthroughVideoFile();
    if (!m_video) {
        m_stack->setCurrentWidget(m_missing);
        m_stack->setFixedHeight(m_missing->minimumHeight());
        return;
    }
    m_fileName->setText(QStringLiteral("video/") + QFileInfo(*m_video).fileName());
    m_stack->setCurrentWidget(m_card);
    m_stack->setFixedHeight(m_card->sizeHint().height());
}
