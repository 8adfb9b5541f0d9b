#pragma once

#include <QFileDevice>
#include <QString>

// The library holds keystroke logs, screen video and narration: only its owner
// may read it, whatever the umask, and nothing written there may land outside
// it through a symbolic link. Paths outside the library root are left to the
// ordinary rules.
namespace LibraryPrivacy {

inline constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions privateFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Launch scripts must run.
inline constexpr QFileDevice::Permissions privateScript = privateFolder;

// path lies below the library root (compared after cleaning, never resolved).
bool isInsideLibrary(const QString &path);

// Raises FileError when writing path inside the library could leave its store:
// the path exists and is not a regular file (a link, a folder, a device), or a
// folder between the library root and it is a symbolic link. The root itself
// may be a link. Nothing is checked outside the library.
void requireSafeWriteTarget(const QString &path);

// Creates the folder and its missing parents: inside the library every folder
// made, and the root, are private. Raises FileError when it is not a folder
// afterwards, or (inside the library) lies behind a link.
void makeFolder(const QString &path);

// For writers that open files by name themselves (FFmpeg): creates the file,
// or empties an existing regular one, private inside the library and never
// through a link. Raises FileError.
void prepareFile(const QString &path);

} // namespace LibraryPrivacy
