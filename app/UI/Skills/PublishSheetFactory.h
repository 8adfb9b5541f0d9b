#pragma once

#include "Library/Skill.h"

#include <QDialog>

#include <functional>

// Makes the publish-to-GitHub sheet for a skill; onPublished runs after a
// successful publication, on the main thread. Without a factory the skill
// editor offers no publishing.
using PublishSheetFactory
    = std::function<QDialog *(const Skill &skill, std::function<void()> onPublished, QWidget *parent)>;
