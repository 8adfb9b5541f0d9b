#include "UI/Library/AttachSessionSheet.h"

#include "Session/LibraryModel.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SessionRow.h"
#include "UI/Library/SheetButtons.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int sessionIdRole = Qt::UserRole + 1;

} // namespace

AttachSessionSheet::AttachSessionSheet(LibraryModel *library, StepRequest request, QWidget *parent)
    : QDialog(parent)
    , m_library(library)
    , m_request(std::move(request))
{
    setWindowTitle(QStringLiteral("Attach Existing Session"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(QStringLiteral("Attach Existing Session"), this);
    LibraryStyle::title2(heading);
    layout->addWidget(heading);

    const QList<Session> candidates = library->standaloneSessions();
    if (candidates.isEmpty()) {
        m_empty = new QLabel(QStringLiteral("No standalone sessions are available."), this);
        m_empty->setMinimumWidth(360);
        LibraryStyle::setTone(m_empty, LibraryStyle::Tone::secondary);
        layout->addWidget(m_empty);
    } else {
        m_list = new QListWidget(this);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setMinimumSize(420, 240);
        for (const Session &session : candidates) {
            auto *item = new QListWidgetItem(m_list);
            item->setData(sessionIdRole, session.id);
            auto *row = new SessionRow(session, QStringLiteral("doc.text"), m_list);
            item->setSizeHint(row->sizeHint());
            m_list->setItemWidget(item, row);
        }
        layout->addWidget(m_list);
    }

    SheetButtons buttons = SheetButtons::make(this, QStringLiteral("Attach"));
    m_attach = buttons.confirm;
    m_attach->setEnabled(false);
    layout->addLayout(buttons.row);
    if (m_list) {
        connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_attach->setEnabled(!m_list->selectedItems().isEmpty()); });
    }
    connect(m_attach, &QPushButton::clicked, this, &AttachSessionSheet::attach);
}

QStringList AttachSessionSheet::candidateIDs() const
{
    QStringList ids;
    for (int i = 0; m_list && i < m_list->count(); ++i)
        ids << m_list->item(i)->data(sessionIdRole).toString();
    return ids;
}

void AttachSessionSheet::attach()
{
    if (!m_list || m_list->selectedItems().isEmpty())
        return;
    const QString sessionID = m_list->selectedItems().first()->data(sessionIdRole).toString();
    accept();
    m_library->attachSession(sessionID, m_request.stepID, m_request.projectID);
}
