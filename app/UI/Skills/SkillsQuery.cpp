#include "UI/Skills/SkillsQuery.h"

namespace SkillsQuery {

namespace {

bool isSpaceOrTab(QChar character)
{
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

} // namespace

bool hasFilter(const QString &query)
{
    for (const QChar character : query) {
        if (!isSpaceOrTab(character))
            return true;
    }
    return false;
}

bool isFiltering(const QString &query)
{
    return !query.trimmed().isEmpty();
}

QString needle(const QString &query)
{
    return query.toLower();
}

QStringList searchedTexts(const Skill &skill)
{
    const SkillMetadata &metadata = skill.metadata;
    QStringList texts;
    texts.reserve(6 + metadata.tags.size());
    texts.append(metadata.name.toLower());
    texts.append(metadata.description.toLower());
    for (const QString &tag : metadata.tags)
        texts.append(tag.toLower());
    for (const std::optional<QString> *field :
        { &metadata.collection, &metadata.bundle, &metadata.sourceLabel, &metadata.sourceRelativePath }) {
        if (*field)
            texts.append((*field)->toLower());
    }
    return texts;
}

bool matches(const QStringList &searchedTexts, const QString &needle)
{
    for (const QString &text : searchedTexts) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

QList<Skill> apply(const QString &query, const QList<Skill> &skills)
{
    if (!hasFilter(query))
        return skills;
    const QString lowered = needle(query);
    QList<Skill> kept;
    for (const Skill &skill : skills) {
        if (matches(searchedTexts(skill), lowered))
            kept.append(skill);
    }
    return kept;
}

} // namespace SkillsQuery
