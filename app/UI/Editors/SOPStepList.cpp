#include "UI/Editors/SOPStepList.h"

#include "Documents/SOPEditorModel.h"
#include "UI/Access/RowMenuKeeper.h"
#include "UI/Access/StatusLine.h"
#include "UI/Editors/SOPStepRow.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Skills/DeleteQuestion.h"
#include "UI/Text/MnemonicText.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int stepIDRole = Qt::UserRole + 1;

QToolButton *commandButton(const QString &title, const QString &symbol, const QString &help,
    const QString &accessible, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcon::icon(symbol));
    button->setText(MnemonicText::literal(title));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(help);
    button->setAccessibleName(accessible);
    return button;
}

} // namespace

SOPStepList::SOPStepList(SOPEditorModel *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_list(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list->setAccessibleName(QStringLiteral("Steps"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(QStringLiteral("SOP steps"));
    // Rows take the list's width and elide their titles; the list never scrolls sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list, 1);
    // What the last step command did: a step moved or gone shows in the rows
    // only by where they are, which a reader does not hear.
    m_status = new StatusLine(this);
    m_status->setContentsMargins(8, 4, 8, 0);
    layout->addWidget(m_status);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *strip = new QHBoxLayout();
    strip->setContentsMargins(8, 8, 8, 8);
    strip->setSpacing(6);
    m_add = commandButton(QStringLiteral("Add Manual Step"), QStringLiteral("plus"),
        QStringLiteral("Add a manual step after the selected step."), QStringLiteral("Add manual step"),
        this);
    m_moveUp = commandButton(QStringLiteral("Move Step Up"), QStringLiteral("arrow.up"),
        QStringLiteral("Move the selected step up."), QStringLiteral("Move selected step up"), this);
    m_moveDown = commandButton(QStringLiteral("Move Step Down"), QStringLiteral("arrow.down"),
        QStringLiteral("Move the selected step down."), QStringLiteral("Move selected step down"), this);
    m_duplicate = commandButton(QStringLiteral("Duplicate Step"), QStringLiteral("plus.square.on.square"),
        QStringLiteral("Duplicate the selected step."), QStringLiteral("Duplicate selected step"), this);
    m_delete = commandButton(QStringLiteral("Delete Step"), QStringLiteral("trash"),
        QStringLiteral("Delete the selected step."), QStringLiteral("Delete selected step"), this);
    strip->addWidget(m_add);
    strip->addWidget(m_moveUp);
    strip->addWidget(m_moveDown);
    strip->addStretch(1);
    strip->addWidget(m_duplicate);
    strip->addWidget(m_delete);
    layout->addLayout(strip);

    // The strip's commands read the selection when they run.
    connect(m_add, &QToolButton::clicked, m_editor, &SOPEditorModel::addManualStep);
    connect(m_moveUp, &QToolButton::clicked, this, [this] {
        if (const auto id = m_editor->selectedStepID())
            moveStep(*id, -1);
    });
    connect(m_moveDown, &QToolButton::clicked, this, [this] {
        if (const auto id = m_editor->selectedStepID())
            moveStep(*id, 1);
    });
    connect(m_duplicate, &QToolButton::clicked, this, [this] {
        if (const auto id = m_editor->selectedStepID())
            duplicateStep(*id);
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (const auto id = m_editor->selectedStepID())
            deleteStep(*id);
    });

    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        if (m_syncing)
            return;
        const std::optional<QString> id
            = current ? std::optional<QString>(current->data(stepIDRole).toString()) : std::nullopt;
        m_editor->selectStep(id);
        // A selection kept back by a failed save moves nothing.
        if (id && m_editor->selectedStepID() == id)
            emit stepBrowsed(*id);
    });
    const auto open = [this](QListWidgetItem *item) {
        const QString id = item->data(stepIDRole).toString();
        if (m_editor->selectedStepID() == id)
            emit stepOpened(id);
    };
    connect(m_list, &QListWidget::itemClicked, this, open);
    connect(m_list, &QListWidget::itemActivated, this, open);
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QListWidgetItem *item = m_list->itemAt(position);
        if (!item)
            return;
        // The menu belongs to the row under the pointer, whatever is selected.
        QMenu *menu = contextMenuFor(item->data(stepIDRole).toString(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(position));
    });
    connect(m_editor, &SOPEditorModel::documentChanged, this, &SOPStepList::rebuild);
    connect(m_editor, &SOPEditorModel::selectedStepIDChanged, this, [this] {
        if (m_selecting) {
            QTimer::singleShot(0, this, [this] {
                syncSelection();
                updateCommands();
            });
            return;
        }
        syncSelection();
        updateCommands();
    });
    rebuild();
}

QMenu *SOPStepList::contextMenuFor(const QString &stepID, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    std::optional<SOPStep> step;
    if (m_editor->document()) {
        for (const SOPStep &candidate : m_editor->document()->steps) {
            if (candidate.id == stepID) {
                step = candidate;
                break;
            }
        }
    }
    QAction *up = menu->addAction(QStringLiteral("Move Up"), this, [this, stepID] { moveStep(stepID, -1); });
    up->setEnabled(m_editor->canMoveStep(stepID, -1));
    QAction *down
        = menu->addAction(QStringLiteral("Move Down"), this, [this, stepID] { moveStep(stepID, 1); });
    down->setEnabled(m_editor->canMoveStep(stepID, 1));
    menu->addAction(QStringLiteral("Duplicate Step"), this, [this, stepID] { duplicateStep(stepID); });
    const bool included = !step || step->included;
    menu->addAction(included ? QStringLiteral("Exclude Step") : QStringLiteral("Include Step"), this,
        [this, stepID, included] { setStepIncluded(stepID, !included); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete Step"), this, [this, stepID] { deleteStep(stepID); });
    return menu;
}

QString SOPStepList::stepName(const QString &id) const
{
    if (!m_editor->document())
        return {};
    const QList<SOPStep> &steps = m_editor->document()->steps;
    for (qsizetype index = 0; index < steps.size(); ++index) {
        if (steps.at(index).id == id)
            return QStringLiteral("step %1, %2").arg(index + 1).arg(steps.at(index).instruction);
    }
    return {};
}

void SOPStepList::moveStep(const QString &id, qint64 offset)
{
    if (!m_editor->canMoveStep(id, offset))
        return;
    m_editor->moveStep(id, offset);
    if (!m_editor->document())
        return;
    const QList<SOPStep> &steps = m_editor->document()->steps;
    for (qsizetype index = 0; index < steps.size(); ++index) {
        if (steps.at(index).id == id)
            m_status->report(QStringLiteral("Moved %1 %2: now step %3 of %4")
                                 .arg(steps.at(index).instruction,
                                     offset < 0 ? QStringLiteral("up") : QStringLiteral("down"))
                                 .arg(index + 1)
                                 .arg(steps.size()));
    }
}

void SOPStepList::duplicateStep(const QString &id)
{
    const QString name = stepName(id);
    if (name.isEmpty())
        return;
    m_editor->duplicateStep(id);
    const std::optional<QString> copy = m_editor->selectedStepID();
    m_status->report(QStringLiteral("Duplicated ") + name
        + (copy && *copy != id ? QStringLiteral(" as ") + stepName(*copy).section(QLatin1Char(','), 0, 0)
                               : QString()));
}

void SOPStepList::setStepIncluded(const QString &id, bool included)
{
    m_editor->setStepIncluded(id, included);
    const QString name = stepName(id);
    m_status->report(name.left(1).toUpper() + name.mid(1)
        + (included ? QStringLiteral(" included in the SOP") : QStringLiteral(" excluded from the SOP")));
}

void SOPStepList::deleteStep(const QString &id)
{
    const QString name = stepName(id);
    if (name.isEmpty())
        return;
    // A step cannot be brought back: the same question as any delete.
    const DeleteQuestion::Thing thing { QStringLiteral("Step"), name,
        QStringLiteral("The step and its evidence go from this SOP. There is no undo.") };
    const auto deed = [this, id, name] {
        // The steps changed meanwhile: the question was about that step, there.
        if (stepName(id) != name)
            return;
        m_editor->deleteStep(id);
        m_status->report(QStringLiteral("Deleted ") + name);
    };
    if (m_confirmDelete) {
        if (m_confirmDelete(name))
            deed();
        return;
    }
    DeleteQuestion::ask(this, thing, {}, deed);
}

QString SOPStepList::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->message();
}

void SOPStepList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

void SOPStepList::rebuild()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (m_selecting) {
        // Not while the list is still emitting for the row it just changed.
        m_stale = true;
        QTimer::singleShot(0, this, [this] {
            if (m_stale)
                rebuild();
        });
        return;
    }
    m_stale = false;
    const std::optional<QList<SOPStep>> steps
        = m_editor->document() ? std::optional<QList<SOPStep>>(m_editor->document()->steps) : std::nullopt;
    if (steps == m_shownSteps) {
        syncSelection();
        updateCommands();
        return;
    }
    m_shownSteps = steps;
    m_syncing = true;
    // Rebuilt when a step changes: keep the scroll position.
    const int scrolled = m_list->verticalScrollBar()->value();
    m_list->clear();
    if (m_editor->document()) {
        int number = 0;
        for (const SOPStep &step : m_editor->document()->steps) {
            ++number;
            auto *item = new QListWidgetItem(m_list);
            item->setData(stepIDRole, step.id);
            item->setData(RowMenuKeeper::identityRole, step.id);
            item->setData(Qt::AccessibleTextRole, SOPStepRow::accessibleText(step, number));
            auto *row = new SOPStepRow(step, number, m_list);
            item->setSizeHint(QSize(1, row->sizeHint().height()));
            m_list->setItemWidget(item, row);
        }
    }
    m_syncing = false;
    syncSelection();
    m_list->verticalScrollBar()->setValue(scrolled);
    updateCommands();
}

void SOPStepList::syncSelection()
{
    m_syncing = true;
    QListWidgetItem *target = nullptr;
    if (const auto &id = m_editor->selectedStepID()) {
        for (int row = 0; row < m_list->count(); ++row) {
            if (m_list->item(row)->data(stepIDRole).toString() == *id) {
                target = m_list->item(row);
                break;
            }
        }
    }
    if (target)
        m_list->setCurrentItem(target);
    else {
        m_list->setCurrentItem(nullptr);
        m_list->clearSelection();
    }
    m_syncing = false;
}

void SOPStepList::updateCommands()
{
    const std::optional<QString> id = m_editor->selectedStepID();
    m_moveUp->setEnabled(id && m_editor->canMoveStep(*id, -1));
    m_moveDown->setEnabled(id && m_editor->canMoveStep(*id, 1));
    const bool hasStep = m_editor->selectedStep().has_value();
    m_duplicate->setEnabled(hasStep);
    m_delete->setEnabled(hasStep);
}
