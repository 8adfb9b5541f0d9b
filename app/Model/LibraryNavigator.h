#pragma once

#include "Model/LibrarySelection.h"

#include <QString>

#include <optional>

class LibraryModel;

// The guarded setter of the library selection and what it derives.
// A change is refused while recordings are being transferred, or when the
// open SOP editor cannot save its edits; a refusal is silent. A destination
// refused once is refused again, without asking, until the event loop turns:
// one key press may choose the same row more than once (Qt's item views set
// the current row and then the selection), and the person answered already.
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
    std::optional<std::optional<LibrarySelection>> m_refusedThisTurn;
};
