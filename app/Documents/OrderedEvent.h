#pragma once

#include "Library/Event.h"

// An event with its 0-based position in the list read from events.jsonl.
struct OrderedEvent
{
    qsizetype offset = 0;
    Event element;
};
