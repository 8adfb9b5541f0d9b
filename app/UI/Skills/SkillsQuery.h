#pragma once

#include "Library/Skill.h"

#include <QList>
#include <QString>
#include <QStringList>

// The free-text filter of the skills list.
namespace SkillsQuery {

// Whether the query filters at all: something is left after trimming spaces
// (every Unicode space separator) and tabs, line breaks not included.
bool hasFilter(const QString &query);
// Whether the list counts as filtering (opens every section): something is
// left after trimming white space and line breaks.
bool isFiltering(const QString &query);
// The needle: the whole query, untrimmed, lower-cased.
QString needle(const QString &query);
// The searched texts of a skill, lower-cased, in the order they are tested:
// name, description, each tag, collection, bundle, source label, source path.
QStringList searchedTexts(const Skill &skill);
bool matches(const QStringList &searchedTexts, const QString &needle);
// The skills, in input order, that the query keeps.
QList<Skill> apply(const QString &query, const QList<Skill> &skills);

} // namespace SkillsQuery
