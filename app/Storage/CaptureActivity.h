#pragma once

#include <QObject>

// Whether a capture is busy (recording, stopping, counting down, transcribing
// a voice note or enriching a brief), as the storage side needs to know it.
// The application follows the capture coordinator; tests drive a fake.
class CaptureActivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isBusy() const = 0;

signals:
    // After any of the underlying flags was assigned.
    void busyChanged();
};
