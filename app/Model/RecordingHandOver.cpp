#include "Model/RecordingHandOver.h"

#include "Model/LibraryModel.h"

bool RecordingHandOver::observe(const std::optional<CompletedRecording> &recording)
{
    const std::optional<QString> id = recording ? std::optional<QString>(recording->id) : std::nullopt;
    if (id == m_lastSeenID)
        return false;
    m_lastSeenID = id;
    if (!recording)
        return false;
    m_model.handleRecordingCompleted(*recording);
    if (m_clearPublished)
        m_clearPublished();
    return true;
}
