#pragma once

#include <QString>

// Texts of the storage screens that name the computer, kept in one place.
namespace StorageTexts {

// "Your computer has less than N GB free. Review recordings to make room."
inline QString lessThanFree(qint64 gigabytes)
{
    return QStringLiteral("Your computer has less than %1 GB free. Review recordings to make room.")
        .arg(gigabytes);
}
inline const QString warnWhenFreeBelow = QStringLiteral("Warn when my computer has less than ");
inline const QString offloadConfirmation = QStringLiteral(
    "Tandrel will copy and verify the complete recording, then remove local audio and video. Documents, "
    "screenshots, and transcripts stay on this computer. You will need the archive to restore media.");
inline const QString openArchive = QStringLiteral("Open Archive in Files");
inline const QString showInFiles = QStringLiteral("Show in Files");

} // namespace StorageTexts
