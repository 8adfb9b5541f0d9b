#pragma once

#include <QByteArray>
#include <QString>

// A log file opened for appending only. Inside the library it is private
// (0600) whatever the umask; it is never opened through a symbolic link and
// must be a regular file. Each append goes down in one write(2) at the end of
// the file, so the cost does not grow with the log and a crash can tear at
// most the last record, never an earlier one.
class AppendOnlyFile
{
public:
    // Creates the file when missing. Raises FileError.
    explicit AppendOnlyFile(const QString &path);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile &) = delete;
    AppendOnlyFile &operator=(const AppendOnlyFile &) = delete;

    // True when the file is empty or its last byte is a line feed, so the
    // next record starts a line of its own.
    bool endsAtLineStart() const;
    // Raises FileError when the bytes could not all be written.
    void append(const QByteArray &bytes);

private:
    QString m_path;
    int m_fd = -1;
};
