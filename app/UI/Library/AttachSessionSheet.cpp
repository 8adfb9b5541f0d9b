#include "UI/Library/AttachSessionSheet.h"

#include "Model/LibraryModel.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/RecordingListModel.h"
#include "UI/Library/SheetButtons.h"
#include "UI/Library/SidebarRowDelegate.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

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
        // Painted rows, not a widget per recording: a library can offer thousands.
        m_list = new QListView(this);
        m_list->setAccessibleName(QStringLiteral("Sessions"));
        m_candidates = new RecordingListModel(candidates, QStringLiteral("doc.text"), m_list);
        m_list->setModel(m_candidates);
        m_list->setItemDelegate(new SidebarRowDelegate(m_list));
        m_list->setUniformItemSizes(true);
        m_list->setResizeMode(QListView::Adjust);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setMinimumSize(420, 240);
        layout->addWidget(m_list);
    }

    SheetButtons buttons = SheetButtons::make(this, QStringLiteral("Attach"));
    m_attach = buttons.confirm;
    m_attach->setEnabled(false);
    layout->addLayout(buttons.row);
    if (m_list) {
        const auto attachable = [this] { m_attach->setEnabled(m_list->selectionModel()->hasSelection()); };
        connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, attachable);
        // Judged once the list's keeper, queued on the same refill, has given the row back.
        connect(m_candidates, &QAbstractItemModel::modelReset, this, [this, attachable] {
            const auto afterKeeper
                = [this, attachable] { QMetaObject::invokeMethod(this, attachable, Qt::QueuedConnection); };
            QMetaObject::invokeMethod(this, afterKeeper, Qt::QueuedConnection);
        });
        // A recording finished, renamed or deleted while the sheet is up: the
        // list offers what the library holds now (the person's row kept by
        // what it is), so Attach never links a recording that is gone.
        const auto refill = [this] { m_candidates->setSessions(m_library->standaloneSessions()); };
        connect(library, &LibraryModel::sessionsChanged, this, refill);
        connect(library, &LibraryModel::projectsChanged, this, refill);
    }
    connect(m_attach, &QPushButton::clicked, this, &AttachSessionSheet::attach);
}

QStringList AttachSessionSheet::candidateIDs() const
{
    QStringList ids;
    if (m_candidates) {
        for (const Session &session : m_candidates->sessions())
            ids << session.id;
    }
    return ids;
}

void AttachSessionSheet::attach()
{
    if (!m_list || !m_list->selectionModel()->hasSelection())
        return;
    const QString sessionID
        = m_candidates->sessions().at(m_list->selectionModel()->selectedRows().first().row()).id;
    accept();
    m_library->attachSession(sessionID, m_request.stepID, m_request.projectID);
}
