#include "UI/Skills/SkillSourceGroups.h"

#include "UI/Skills/SkillNameOrder.h"

#include <QHash>

#include <algorithm>

namespace SkillSourceGroups {

namespace {

QString labelTitle(const QString &label)
{
    static const QHash<QString, QString> known {
        { QStringLiteral("chatgpt apps"), QStringLiteral("ChatGPT Apps") },
        { QStringLiteral("openai developers"), QStringLiteral("OpenAI Developers") },
        { QStringLiteral("build ios apps"), QStringLiteral("Build iOS Apps") },
        { QStringLiteral("build macos apps"), QStringLiteral("Build macOS Apps") },
    };
    return known.value(label.toLower(), label);
}

std::pair<QString, qint64> iconAndPriority(const QString &title)
{
    const QString lowered = title.toLower();
    if (lowered == QLatin1String("claude"))
        return { QStringLiteral("sparkles"), 10 };
    if (lowered == QLatin1String("codex"))
        return { QStringLiteral("terminal"), 20 };
    if (lowered == QLatin1String("agents"))
        return { QStringLiteral("terminal"), 30 };
    if (lowered == QLatin1String("chatgpt apps"))
        return { QStringLiteral("square.stack.3d.up"), 40 };
    if (lowered == QLatin1String("openai developers"))
        return { QStringLiteral("square.stack.3d.up"), 50 };
    return { QStringLiteral("folder"), 100 };
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

SkillSourceGroup::Key keyFor(const Skill &skill)
{
    const SkillMetadata &metadata = skill.metadata;
    const QString label = metadata.sourceLabel.value_or(QString()).trimmed();
    if (!label.isEmpty()) {
        const QString title = labelTitle(label);
        const auto [icon, priority] = iconAndPriority(title);
        std::optional<QString> subtitle = nonEmpty(metadata.sourcePath);
        if (!subtitle)
            subtitle = nonEmpty(metadata.sourceRelativePath);
        return { QStringLiteral("source:") + label.toLower(), title, subtitle, icon, priority };
    }
    if (metadata.originSessionId || metadata.originProjectId)
        return { QStringLiteral("source:tandrel-created"), QStringLiteral("Created In Tandrel"),
            QStringLiteral("Skills captured or authored in this vault."), QStringLiteral("wand.and.stars"),
            800 };
    return { QStringLiteral("source:untracked"), QStringLiteral("Loose Skills"),
        QStringLiteral("Saved in the Tandrel vault without a recorded source package."),
        QStringLiteral("tray.full"), 900 };
}

void sortGroups(QList<SkillSourceGroup> &groups)
{
    std::stable_sort(groups.begin(), groups.end(), SkillNameOrder::sourceGroupOrder);
}

QList<SkillSourceGroup> group(const QList<Skill> &skills)
{
    QList<SkillSourceGroup> groups;
    QHash<QString, qsizetype> positions;
    for (const Skill &skill : skills) {
        const SkillSourceGroup::Key key = keyFor(skill);
        const auto found = positions.constFind(key.id);
        if (found != positions.constEnd()) {
            groups[*found].skills.append(skill);
            continue;
        }
        positions.insert(key.id, groups.size());
        groups.append(SkillSourceGroup::from(key, { skill }));
    }
    for (SkillSourceGroup &group : groups)
        std::stable_sort(group.skills.begin(), group.skills.end(), SkillNameOrder::skillOrder);
    sortGroups(groups);
    return groups;
}

} // namespace SkillSourceGroups
