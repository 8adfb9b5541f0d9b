#include "Web/PageEndCover.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

PageEndCover::PageEndCover(QWidget *view, std::function<void()> reload, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_reload(std::move(reload))
{
}

PageEndCover::~PageEndCover()
{
    if (m_view)
        m_view->removeEventFilter(this);
}

void PageEndCover::show(const QString &notice)
{
    if (!m_view)
        return;
    m_notice = notice;
    if (!m_cover) {
        // A child of the view, so it goes where the view goes, in any window.
        auto *cover = new QWidget(m_view);
        cover->setObjectName(QStringLiteral("webCompanionPageEndedCover"));
        cover->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(cover);
        layout->addStretch();
        m_text = new QLabel(cover);
        m_text->setObjectName(QStringLiteral("webCompanionPageEndedNotice"));
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_text);
        m_reloadButton = new QPushButton(tr("Reload"), cover);
        m_reloadButton->setObjectName(QStringLiteral("webCompanionPageEndedReload"));
        layout->addWidget(m_reloadButton, 0, Qt::AlignHCenter);
        layout->addStretch();
        connect(m_reloadButton, &QPushButton::clicked, this, [this] {
            if (m_reload)
                m_reload();
        });
        m_cover = cover;
        m_view->installEventFilter(this);
    }
    m_text->setText(notice);
    m_cover->setAccessibleName(notice);
    m_cover->setGeometry(m_view->rect());
    m_cover->raise();
    m_cover->show();
}

void PageEndCover::hide()
{
    m_notice.clear();
    if (m_cover)
        m_cover->hide();
}

bool PageEndCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && m_cover && event->type() == QEvent::Resize)
        m_cover->setGeometry(m_view->rect());
    return QObject::eventFilter(watched, event);
}
