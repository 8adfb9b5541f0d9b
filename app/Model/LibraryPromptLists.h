#pragma once

#include "Library/Prompt.h"

#include <QList>
#include <QStringList>

// The prompt lists the library model publishes, as read from the prompt
// library: prompts newest first, then the sorted collection and tag names.
struct LibraryPromptLists
{
    QList<Prompt> prompts;
    QStringList collections;
    QStringList tags;

    // Reads the disk only; safe on any thread.
    static LibraryPromptLists read();
};
