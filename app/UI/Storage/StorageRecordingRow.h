#pragma once

#include "Library/Session.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;

// One recording in the Storage tab: a checkbox with its name and date, the
// Archived and Unfinished marks, and its size.
class StorageRecordingRow : public QWidget
{
    Q_OBJECT

public:
    StorageRecordingRow(const Session &session, QWidget *parent = nullptr);

    // isArchived, isFinished and the checkbox state are read from the
    // folder and the arguments each time.
    void update(std::optional<qint64> size, bool selected, bool selectable);

    const Session &session() const { return m_session; }
    // The session's name, else its id.
    QString displayName() const;
    QCheckBox *checkBox() const { return m_check; }
    QLabel *archivedLabel() const { return m_archived; }
    QLabel *unfinishedLabel() const { return m_unfinished; }
    QLabel *sizeLabel() const { return m_size; }

    static bool hasFinishedMeta(const Session &session);

signals:
    void toggled(const QString &sessionID, bool selected);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void elideName();

    Session m_session;
    QCheckBox *m_check;
    QLabel *m_date;
    QLabel *m_archived;
    QLabel *m_unfinished;
    QLabel *m_size;
};
