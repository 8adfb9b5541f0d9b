#include "UI/Skills/SkillNameOrder.h"

#include <QCollator>
#include <QLocale>

namespace SkillNameOrder {

namespace {

// One collator per locale change; making one per comparison would dominate a sort.
const QCollator &collator()
{
    static thread_local QLocale locale;
    static thread_local QCollator current = [] {
        QCollator made(QLocale {});
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        return made;
    }();
    if (locale != QLocale()) {
        locale = QLocale();
        current = QCollator(locale);
        current.setCaseSensitivity(Qt::CaseInsensitive);
        current.setNumericMode(false);
    }
    return current;
}

} // namespace

int compare(const QString &a, const QString &b)
{
    return collator().compare(a, b);
}

QString sortName(const Skill &skill)
{
    return skill.metadata.name.isEmpty() ? skill.metadata.slug : skill.metadata.name;
}

bool skillOrder(const Skill &a, const Skill &b)
{
    return compare(sortName(a), sortName(b)) < 0;
}

bool sourceGroupOrder(const SkillSourceGroup &a, const SkillSourceGroup &b)
{
    if (a.sortPriority != b.sortPriority)
        return a.sortPriority < b.sortPriority;
    return compare(a.title, b.title) < 0;
}

} // namespace SkillNameOrder
