#pragma once

#include <QString>

class LibraryModel;

// "Add Step" for the sidebar and the project screen. The library selects the
// new step before it saves the project; when the save fails, the selection
// would name a step that does not exist, so it goes back to where it was.
namespace StepAdder {

bool addStep(LibraryModel &library, const QString &projectID);

} // namespace StepAdder
