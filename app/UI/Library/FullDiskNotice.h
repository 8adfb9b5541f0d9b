#pragma once

#include <QLabel>

class CaptureCoordinator;
struct Session;

// The line above a session's documents that says its capture was cut short by
// a full disk. Documents built from such a capture look complete, so the notice
// stays for as long as meta.json is marked so, whatever documents exist.
class FullDiskNotice : public QLabel
{
    Q_OBJECT

public:
    static QString text();

    explicit FullDiskNotice(QWidget *parent = nullptr);

    // Shown when the session's capture was stopped by a full disk (and is not
    // the one recording now).
    void follow(const Session &session, const CaptureCoordinator *coordinator);
};
