#pragma once

#include "Model/LibraryModel.h"
#include "Support/Capture/WaitUntil.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewListView.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include <QListWidget>

namespace tandrel::test {

// Install Skills with the one review saved picked in its list: the library
// reloaded and navigated there; the review's detail once it shows it, or
// none when a step never happened.
inline SkillReviewDetailView *onlyReviewShown(LibraryBrowser *browser)
{
    LibraryModel *library = browser->library();
    library->reload();
    if (!waitUntil([&] { return library->navigate(LibrarySelection::installTargets()); }))
        return nullptr;
    InstallTargetsView *screen = browser->installTargets();
    QListWidget *reviews = screen->reviewList()->list();
    if (!waitUntil([&] { return reviews->isVisible() && reviews->count() == 1; }))
        return nullptr;
    reviews->setCurrentRow(0);
    SkillReviewDetailView *detail = screen->reviewDetail();
    if (!waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }))
        return nullptr;
    return detail;
}

} // namespace tandrel::test
