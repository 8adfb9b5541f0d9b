#include "Model/LibrarySkillLists.h"

#include "Library/SkillStore.h"
#include "Model/LibraryListOrder.h"
#include "Model/LibrarySkills.h"

#include <QSet>

LibrarySkillLists LibrarySkillLists::read()
{
    const SkillLibrary index = SkillStore::loadLibrary();
    LibrarySkillLists lists;
    lists.skills = LibraryListOrder::newestFirst(SkillStore::listSkills());
    QSet<QString> seen;
    for (const Skill &skill : lists.skills) {
        if (LibrarySkills::isVaultNative(skill) && skill.metadata.bundle
            && !seen.contains(*skill.metadata.bundle)) {
            seen.insert(*skill.metadata.bundle);
            lists.allBundles.append(*skill.metadata.bundle);
        }
    }
    lists.collections = LibraryListOrder::sortedNames(index.collections);
    lists.allTags = LibraryListOrder::sortedNames(index.allTags());
    lists.allBundles = LibraryListOrder::sortedNames(lists.allBundles);
    return lists;
}
