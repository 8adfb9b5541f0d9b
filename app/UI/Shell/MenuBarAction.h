#pragma once

// What an item of the capture menu does when chosen.
enum class MenuBarAction {
    none,
    cancelStart,
    stop,
    toggleNarration,
    createSOP,
    designReview,
    skillCreator,
    recordWorkflow,
    recordWithNarration,
    openTandrel,
    quit,
};
