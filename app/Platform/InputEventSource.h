#pragma once

#include "Platform/CapturedInput.h"

#include <QObject>

// Listens (never intercepts) to button and key presses everywhere on the
// desktop while a capture runs. start() may be called again after stop().
class InputEventSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~InputEventSource() override = default;

    // false when the system refuses to deliver input (nothing is installed then).
    virtual bool start() = 0;
    // Safe at any time and more than once.
    virtual void stop() = 0;

signals:
    // Emitted on the main thread in arrival order, as soon as the event is
    // read, so the receiver can take the focus snapshot for that very press.
    void inputCaptured(const CapturedInput &input);
};
