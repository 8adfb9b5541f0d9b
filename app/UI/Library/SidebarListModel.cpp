#include "UI/Library/SidebarListModel.h"

#include "UI/Access/RowMenuKeeper.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/SessionRow.h"
#include "UI/Library/StepStatusLabel.h"

#include <QThreadPool>

namespace {

constexpr int recordingSlots = 3;

QString sectionHeader(int section)
{
    static const char *const headers[]
        = { "Libraries", "Builder", "Projects", "SOPs", "Workflows", "Review Briefs" };
    return QString::fromLatin1(headers[section]);
}

QString emptyText(int section)
{
    static const char *const texts[]
        = { "", "", "No projects yet.", "No SOPs yet.", "No workflows yet.", "No review briefs yet." };
    return QString::fromLatin1(texts[section]);
}

SessionKind recordingKind(int slot)
{
    static const SessionKind kinds[recordingSlots]
        = { SessionKind::sop, SessionKind::workflow, SessionKind::feedback };
    return kinds[slot];
}

} // namespace

QString SidebarListModel::recordingHeader(SessionKind kind)
{
    switch (kind) {
    case SessionKind::sop:
        return QStringLiteral("SOPs");
    case SessionKind::feedback:
    case SessionKind::webFeedback:
        return QStringLiteral("Review Briefs");
    case SessionKind::workflow:
        break;
    }
    return QStringLiteral("Workflows");
}

QString SidebarListModel::recordingIcon(SessionKind kind)
{
    switch (kind) {
    case SessionKind::sop:
        return QStringLiteral("doc.text.fill");
    case SessionKind::feedback:
    case SessionKind::webFeedback:
        return QStringLiteral("eye.fill");
    case SessionKind::workflow:
        break;
    }
    return QStringLiteral("bolt.fill");
}

SidebarRow SidebarListModel::recordingRow(const Session &session, const QString &icon, const QDateTime &now)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::session;
    row.title = LibraryDisplayName::of(session);
    row.symbol = icon;
    // Looked up each time the row is shown: an offload or restore changes it without a reload.
    switch (SessionRow::secondLineKind(session)) {
    case SessionRow::SecondLine::archived:
        row.caption = QStringLiteral("Media archived");
        row.captionSymbol = QStringLiteral("externaldrive");
        break;
    case SessionRow::SecondLine::id:
        row.caption = session.id;
        row.monospacedCaption = true;
        break;
    case SessionRow::SecondLine::relativeDate:
        row.caption = SessionRow::relativeDate(session.createdAt, now);
        break;
    }
    row.tooltip = QStringLiteral("Select this item. Right-click to rename or delete it.");
    row.selection = LibrarySelection::session(session.id);
    return row;
}

SidebarListModel::SidebarListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_entries = entriesOf(m_content);
}

bool SidebarListModel::isListed(const Session &session, int slot, const QSet<QString> &linkedWorkflows)
{
    switch (slot) {
    case 0:
        return session.kind == SessionKind::sop;
    case 1:
        // A workflow a project step links to is reached through its step.
        return session.kind == SessionKind::workflow && !linkedWorkflows.contains(session.id);
    default:
        return session.kind == SessionKind::feedback || session.kind == SessionKind::webFeedback;
    }
}

QList<SidebarListModel::Entry> SidebarListModel::entriesOf(const SidebarContent &content)
{
    using Kind = SidebarRow::Kind;
    QList<Entry> entries;
    qsizetype count = 16 + content.sessions.size();
    QSet<QString> linkedWorkflows;
    for (const Project &project : content.projects) {
        count += 1 + (content.expandedProjectIDs.contains(project.id) ? project.steps.size() : 0);
        for (const ProjectStep &step : project.steps) {
            if (step.sessionId)
                linkedWorkflows.insert(*step.sessionId);
        }
    }
    entries.reserve(count);
    const auto header = [&](Section section) { entries.append({ Kind::header, int(section) }); };
    const auto destination = [&](Destination destination) {
        entries.append({ Kind::destination, int(destination) });
    };

    header(Section::libraries);
    destination(Destination::skillsLibrary);
    destination(Destination::promptsLibrary);
    header(Section::builder);
    destination(Destination::skillCreator);
    destination(Destination::installTargets); // a section of its own, without header

    header(Section::projects);
    entries.append({ Kind::newProject, int(Section::projects) });
    if (content.projects.isEmpty())
        entries.append({ Kind::emptyText, int(Section::projects) });
    for (int p = 0; p < content.projects.size(); ++p) {
        const Project &project = content.projects[p];
        entries.append({ Kind::project, 0, p });
        if (!content.expandedProjectIDs.contains(project.id))
            continue;
        for (int s = 0; s < project.steps.size(); ++s)
            entries.append({ Kind::step, 0, p, s });
    }

    for (int slot = 0; slot < recordingSlots; ++slot) {
        const int section = int(Section::sops) + slot;
        header(Section(section));
        const qsizetype before = entries.size();
        for (int i = 0; i < content.sessions.size(); ++i) {
            if (isListed(content.sessions[i], slot, linkedWorkflows))
                entries.append({ Kind::session, slot, i });
        }
        if (entries.size() == before)
            entries.append({ Kind::emptyText, section });
    }
    return entries;
}

bool SidebarListModel::sameRow(
    const SidebarContent &a, const Entry &x, const SidebarContent &b, const Entry &y)
{
    if (x.kind != y.kind)
        return false;
    switch (x.kind) {
    case SidebarRow::Kind::header:
    case SidebarRow::Kind::destination:
    case SidebarRow::Kind::newProject:
    case SidebarRow::Kind::emptyText:
        return x.slot == y.slot;
    case SidebarRow::Kind::project:
        return a.projects[x.index].id == b.projects[y.index].id;
    case SidebarRow::Kind::step:
        return a.projects[x.index].id == b.projects[y.index].id
            && a.projects[x.index].steps[x.subIndex].id == b.projects[y.index].steps[y.subIndex].id;
    case SidebarRow::Kind::session:
        return x.slot == y.slot && a.sessions[x.index].id == b.sessions[y.index].id;
    }
    return false;
}

bool SidebarListModel::sameLook(
    const SidebarContent &a, const Entry &x, const SidebarContent &b, const Entry &y)
{
    switch (x.kind) {
    case SidebarRow::Kind::destination:
        if (x.slot == int(Destination::skillsLibrary))
            return a.visibleSkillCount == b.visibleSkillCount;
        if (x.slot == int(Destination::promptsLibrary))
            return a.promptCount == b.promptCount;
        return true;
    case SidebarRow::Kind::project: {
        const Project &before = a.projects[x.index];
        return before == b.projects[y.index]
            && a.expandedProjectIDs.contains(before.id) == b.expandedProjectIDs.contains(before.id);
    }
    case SidebarRow::Kind::step:
        // The blocked mark depends on the other steps.
        return a.projects[x.index] == b.projects[y.index];
    case SidebarRow::Kind::session:
        // The same id: the same folder, kind and creation time; only a rename changes the look.
        return a.sessions[x.index].name == b.sessions[y.index].name;
    default:
        return true;
    }
}

void SidebarListModel::setContent(SidebarContent content)
{
    QList<Entry> entries = entriesOf(content);
    SidebarContent before = m_content;
    QList<Entry> beforeEntries = m_entries;
    const qsizetype oldCount = beforeEntries.size();
    const qsizetype newCount = entries.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount
        && sameRow(before, beforeEntries[prefix], content, entries[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix
        && sameRow(before, beforeEntries[oldCount - 1 - suffix], content, entries[newCount - 1 - suffix]))
        ++suffix;

    const qsizetype removed = oldCount - prefix - suffix;
    const qsizetype inserted = newCount - prefix - suffix;
    if (removed > 0) {
        beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
        // Until the insertion the kept rows already read the new content.
        m_content = content;
        m_entries = entries.mid(0, prefix) + entries.mid(newCount - suffix);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
        m_content = std::move(content);
        m_entries = std::move(entries);
        endInsertRows();
    } else {
        m_content = std::move(content);
        m_entries = std::move(entries);
    }
    announceChangedRows(before, beforeEntries, prefix, suffix);
    // The last references to the replaced lists may be these: freed by a worker.
    QThreadPool::globalInstance()->start(
        [before = std::move(before), beforeEntries = std::move(beforeEntries)] { Q_UNUSED(before); });
}

void SidebarListModel::announceChangedRows(
    const SidebarContent &before, const QList<Entry> &beforeEntries, qsizetype prefix, qsizetype suffix)
{
    // Kept rows whose record changed, in runs: a view measures and repaints only those.
    const qsizetype newCount = m_entries.size();
    const qsizetype oldCount = beforeEntries.size();
    qsizetype runStart = -1;
    const auto check = [&](qsizetype newRow, qsizetype oldRow) {
        const bool changed = !sameLook(before, beforeEntries[oldRow], m_content, m_entries[newRow]);
        if (changed && runStart < 0)
            runStart = newRow;
        if (!changed && runStart >= 0) {
            emit dataChanged(index(int(runStart)), index(int(newRow - 1)));
            runStart = -1;
        }
    };
    const auto flush = [&](qsizetype end) {
        if (runStart >= 0)
            emit dataChanged(index(int(runStart)), index(int(end - 1)));
        runStart = -1;
    };
    for (qsizetype row = 0; row < prefix; ++row)
        check(row, row);
    flush(prefix);
    for (qsizetype k = 0; k < suffix; ++k)
        check(newCount - suffix + k, oldCount - suffix + k);
    flush(newCount);
}

SidebarRow SidebarListModel::row(int index) const
{
    using Kind = SidebarRow::Kind;
    using Tone = LibraryStyle::Tone;
    const Entry &entry = m_entries.at(index);
    SidebarRow row;
    row.kind = entry.kind;
    switch (entry.kind) {
    case Kind::header:
        row.title = sectionHeader(entry.slot);
        row.level = 0;
        break;
    case Kind::emptyText:
        row.title = emptyText(entry.slot);
        row.captionTone = Tone::tertiary;
        break;
    case Kind::newProject:
        row.title = QStringLiteral("New Project");
        row.symbol = QStringLiteral("plus");
        row.tooltip = QStringLiteral("Create a project for grouping related workflow steps.");
        break;
    case Kind::destination:
        switch (Destination(entry.slot)) {
        case Destination::skillsLibrary:
            row.title = QStringLiteral("Skills Library");
            row.symbol = QStringLiteral("sparkles");
            row.trailing = QString::number(m_content.visibleSkillCount);
            row.tooltip = QStringLiteral("Open your local skill vault and advanced skill-folder editor.");
            row.selection = LibrarySelection::skillsLibrary();
            break;
        case Destination::promptsLibrary:
            row.title = QStringLiteral("Prompts Library");
            row.symbol = QStringLiteral("text.quote");
            row.trailing = QString::number(m_content.promptCount);
            row.tooltip = QStringLiteral("Open reusable prompts stored in the Tandrel vault.");
            row.selection = LibrarySelection::promptsLibrary();
            break;
        case Destination::skillCreator:
            row.title = QStringLiteral("Skill Creator");
            row.symbol = QStringLiteral("hammer");
            row.tooltip = QStringLiteral("Record and refine workflows that become reusable skills.");
            row.selection = LibrarySelection::skillCreator();
            break;
        case Destination::installTargets:
            row.title = QStringLiteral("Install Skills");
            row.symbol = QStringLiteral("square.and.arrow.up");
            row.trailing = QStringLiteral("Manual");
            row.tooltip = QStringLiteral(
                "Open install destinations and copy commands. Tandrel does not modify installed skill "
                "folders.");
            row.selection = LibrarySelection::installTargets();
            row.level = 0;
            break;
        }
        break;
    case Kind::project: {
        const Project &project = m_content.projects[entry.index];
        row.title = LibraryDisplayName::of(project);
        row.symbol = QStringLiteral("folder");
        row.caption = LibraryDisplayName::stepCount(project.steps.size());
        row.tooltip = QStringLiteral("Select this project. Right-click for project actions.");
        row.selection = LibrarySelection::project(project.id);
        row.isExpanded = m_content.expandedProjectIDs.contains(project.id);
        break;
    }
    case Kind::step: {
        const Project &project = m_content.projects[entry.index];
        const ProjectStep &step = project.steps[entry.subIndex];
        row.title = LibraryDisplayName::of(step);
        row.symbol = StepStatusLabel::symbol(step.status);
        if (project.isBlocked(step.id)) {
            row.caption = QStringLiteral("Blocked");
            row.captionTone = Tone::orange;
        } else if (!step.sessionId) {
            row.caption = QStringLiteral("No recording");
        }
        row.tooltip = QStringLiteral("Select this project step. Right-click for step actions.");
        row.selection = LibrarySelection::projectStep(project.id, step.id);
        row.level = 2;
        break;
    }
    case Kind::session:
        row = recordingRow(
            m_content.sessions[entry.index], recordingIcon(recordingKind(entry.slot)), m_clock());
        break;
    }
    return row;
}

std::optional<LibrarySelection> SidebarListModel::selection(int index) const
{
    const Entry &entry = m_entries.at(index);
    switch (entry.kind) {
    case SidebarRow::Kind::project:
        return LibrarySelection::project(m_content.projects[entry.index].id);
    case SidebarRow::Kind::step:
        return LibrarySelection::projectStep(
            m_content.projects[entry.index].id, m_content.projects[entry.index].steps[entry.subIndex].id);
    case SidebarRow::Kind::session:
        return LibrarySelection::session(m_content.sessions[entry.index].id);
    case SidebarRow::Kind::destination:
        return row(index).selection;
    default:
        return std::nullopt;
    }
}

int SidebarListModel::rowOf(const LibrarySelection &selection) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        switch (entry.kind) {
        case SidebarRow::Kind::project:
            if (selection.kind() == LibrarySelection::Case::project
                && m_content.projects[entry.index].id == selection.id())
                return i;
            break;
        case SidebarRow::Kind::step:
            if (selection.kind() == LibrarySelection::Case::projectStep
                && m_content.projects[entry.index].id == selection.projectID()
                && m_content.projects[entry.index].steps[entry.subIndex].id == selection.stepID())
                return i;
            break;
        case SidebarRow::Kind::session:
            if (selection.kind() == LibrarySelection::Case::session
                && m_content.sessions[entry.index].id == selection.id())
                return i;
            break;
        case SidebarRow::Kind::destination:
            if (this->selection(i) == selection)
                return i;
            break;
        default:
            break;
        }
    }
    return -1;
}

const Project *SidebarListModel::project(int index) const
{
    const Entry &entry = m_entries.at(index);
    if (entry.kind != SidebarRow::Kind::project && entry.kind != SidebarRow::Kind::step)
        return nullptr;
    return &m_content.projects[entry.index];
}

const ProjectStep *SidebarListModel::step(int index) const
{
    const Entry &entry = m_entries.at(index);
    return entry.kind == SidebarRow::Kind::step ? &m_content.projects[entry.index].steps[entry.subIndex]
                                                : nullptr;
}

const Session *SidebarListModel::session(int index) const
{
    const Entry &entry = m_entries.at(index);
    return entry.kind == SidebarRow::Kind::session ? &m_content.sessions[entry.index] : nullptr;
}

int SidebarListModel::newProjectRow() const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].kind == SidebarRow::Kind::newProject)
            return i;
    }
    return -1;
}

int SidebarListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SidebarListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row(index.row()).title;
    case Qt::ToolTipRole:
        return row(index.row()).tooltip;
    case Qt::AccessibleDescriptionRole: {
        const SidebarRow shown = row(index.row());
        QStringList parts;
        for (const QString &part : { shown.caption, shown.trailing })
            if (!part.isEmpty())
                parts << part;
        return parts.join(QStringLiteral(", "));
    }
    case RowMenuKeeper::identityRole: {
        // What the row stands for, wherever a reload puts it.
        const std::optional<LibrarySelection> selection = row(index.row()).selection;
        return selection
            ? QString::number(static_cast<int>(selection->kind())) + QLatin1Char(':') + selection->id()
            : QVariant();
    }
    default:
        return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return Qt::NoItemFlags;
    switch (m_entries[index.row()].kind) {
    case SidebarRow::Kind::destination:
    case SidebarRow::Kind::project:
    case SidebarRow::Kind::step:
    case SidebarRow::Kind::session:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    default:
        // Headers, empty texts and the button's place: the keyboard passes over them.
        return Qt::ItemNeverHasChildren;
    }
}
