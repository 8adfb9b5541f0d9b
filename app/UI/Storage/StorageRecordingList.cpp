#include "UI/Storage/StorageRecordingList.h"

#include "UI/Storage/StorageRecordingRow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QVBoxLayout>

namespace {

const auto columnName = QStringLiteral("storageRecordingRows");

// The column is a list and each row one of its items; the check box, the
// labels and their names come from Qt's own interfaces.
QAccessibleInterface *accessibleRecordings(const QString &className, QObject *object)
{
    if (className == QLatin1String(StorageRecordingRow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::ListItem);
    if (className == QLatin1String("QWidget") && object->objectName() == columnName
        && qobject_cast<StorageRecordingList *>(object->parent() ? object->parent()->parent() : nullptr))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::List);
    return nullptr;
}

} // namespace

StorageRecordingList::StorageRecordingList(QWidget *parent)
    : QScrollArea(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleRecordings);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(QStringLiteral("Recording list"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget();
    m_column->setObjectName(columnName);
    m_column->setAccessibleName(QStringLiteral("Recordings"));
    m_column->setBackgroundRole(QPalette::Base);
    m_column->setAutoFillBackground(true);
    m_rows = new QVBoxLayout(m_column);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_rows->addStretch(1);
    setWidget(m_column);
}

void StorageRecordingList::clear()
{
    for (int index = count() - 1; index >= 0; --index)
        delete rowAt(index);
}

void StorageRecordingList::append(StorageRecordingRow *row)
{
    // Before the closing stretch.
    m_rows->insertWidget(count(), row);
}

void StorageRecordingList::showSessions(
    const QList<Session> &sessions, const std::function<StorageRecordingRow *(const Session &)> &make)
{
    QList<StorageRecordingRow *> kept;
    for (int index = count() - 1; index >= 0; --index) {
        StorageRecordingRow *row = rowAt(index);
        if (sessions.contains(row->session()))
            kept.prepend(row);
        else
            delete row;
    }
    for (int place = 0; place < sessions.size(); ++place) {
        const Session &session = sessions.at(place);
        StorageRecordingRow *row = nullptr;
        for (StorageRecordingRow *candidate : std::as_const(kept)) {
            if (candidate->session() == session) {
                row = candidate;
                break;
            }
        }
        if (row) {
            kept.removeOne(row);
            if (rowAt(place) == row)
                continue;
            m_rows->removeWidget(row);
        } else {
            row = make(session);
        }
        m_rows->insertWidget(place, row);
    }
    // Tab goes down the rows as they are shown, not as they were made.
    for (int index = 1; index < count(); ++index)
        QWidget::setTabOrder(rowAt(index - 1)->checkBox(), rowAt(index)->checkBox());
}

int StorageRecordingList::count() const
{
    return m_rows->count() - 1;
}

StorageRecordingRow *StorageRecordingList::rowAt(int index) const
{
    QLayoutItem *item = index >= 0 && index < count() ? m_rows->itemAt(index) : nullptr;
    return item ? qobject_cast<StorageRecordingRow *>(item->widget()) : nullptr;
}
