#pragma once

#include "Library/CompletedRecording.h"

#include <QString>

#include <functional>
#include <optional>

class LibraryModel;

// Passes each finished capture to the library model once. The main window
// feeds it every value the capture coordinator publishes as its last
// completed recording; a new id is handed over and the published value is
// then cleared through clearPublished.
class RecordingHandOver
{
public:
    RecordingHandOver(LibraryModel &model, std::function<void()> clearPublished)
        : m_model(model)
        , m_clearPublished(std::move(clearPublished))
    {
    }

    // True when this value was handed to the model.
    bool observe(const std::optional<CompletedRecording> &recording);

private:
    LibraryModel &m_model;
    std::function<void()> m_clearPublished;
    std::optional<QString> m_lastSeenID;
};
