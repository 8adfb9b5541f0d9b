#pragma once

#include "Model/LibrarySelection.h"

#include <QString>

#include <optional>

class LibraryModel;

// The guarded setter of the library selection and what it derives.
// A change is refused while recordings are being transferred, or when the
// open SOP editor cannot save its edits; a refusal is silent.
class LibraryNavigator
{
public:
    explicit LibraryNavigator(LibraryModel &model)
        : m_model(model)
    {
    }

    bool navigate(const std::optional<LibrarySelection> &to);
    std::optional<QString> selectedRecordingID() const;

private:
    LibraryModel &m_model;
};
