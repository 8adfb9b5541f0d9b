#pragma once

#include "UI/Library/SidebarContent.h"
#include "UI/Library/SidebarRow.h"
#include "UI/Library/SidebarRowSource.h"

#include <QAbstractListModel>
#include <QDateTime>

#include <functional>

// The sidebar's rows as one flat list for a view with a painting delegate.
// A row is described only when it is asked for, so a library of thousands of
// recordings costs a small index entry per recording, not a widget. A new
// content replaces only the rows that differ (a recording added, removed or
// renamed), so the view keeps its selection, scroll position and row layout.
class SidebarListModel : public QAbstractListModel, public SidebarRowSource
{
    Q_OBJECT

public:
    // Headers of the recording sections and texts shown when they are empty.
    static QString recordingHeader(SessionKind kind);
    static QString recordingIcon(SessionKind kind);
    // How a recording row reads: its display name, then "Media archived" when the
    // archive receipt is in its folder, else its id when named, else its age at `now`.
    static SidebarRow recordingRow(const Session &session, const QString &icon, const QDateTime &now);

    explicit SidebarListModel(QObject *parent = nullptr);

    void setContent(SidebarContent content);
    const SidebarContent &content() const { return m_content; }
    // The clock of relative creation times; the wall clock unless a test sets one.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    SidebarRow row(int index) const override;
    SidebarRow::Kind kind(int index) const override { return m_entries.at(index).kind; }
    // Rows that cannot be chosen (headers, empty texts, the button's place) have none.
    std::optional<LibrarySelection> selection(int index) const;
    // The row that carries a selection value, or -1.
    int rowOf(const LibrarySelection &selection) const;
    // The records behind a row: the project of a project or step row, the step
    // of a step row, the recording of a recording row; null for other rows.
    const Project *project(int index) const;
    const ProjectStep *step(int index) const;
    const Session *session(int index) const;
    // The "New Project" row.
    int newProjectRow() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    enum class Section { libraries, builder, projects, sops, workflows, reviewBriefs };
    enum class Destination { skillsLibrary, promptsLibrary, skillCreator, installTargets };
    // One row: its kind and where its record sits in the content.
    struct Entry
    {
        SidebarRow::Kind kind;
        int slot = 0; // the section, the destination, or the recording list
        int index = 0; // the project or the recording
        int subIndex = 0; // the step
    };

    static QList<Entry> entriesOf(const SidebarContent &content);
    static bool isListed(const Session &session, int slot, const QSet<QString> &linkedWorkflows);
    static bool sameRow(const SidebarContent &a, const Entry &x, const SidebarContent &b, const Entry &y);
    static bool sameLook(const SidebarContent &a, const Entry &x, const SidebarContent &b, const Entry &y);
    void announceChangedRows(
        const SidebarContent &before, const QList<Entry> &beforeEntries, qsizetype prefix, qsizetype suffix);

    SidebarContent m_content;
    QList<Entry> m_entries;
    std::function<QDateTime()> m_clock;
};
