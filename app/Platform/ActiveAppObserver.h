#pragma once

#include "Platform/ActivatedApplication.h"

#include <QObject>

// Reports every change of the active application while started.
class ActiveAppObserver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ActiveAppObserver() override = default;

    virtual void start() = 0;
    // Safe when not started; no signal is emitted afterwards.
    virtual void stop() = 0;
    // The application in front right now (both fields absent when none).
    virtual ActivatedApplication frontmostApplication() = 0;

signals:
    // On the main thread; filters nothing.
    void applicationActivated(const ActivatedApplication &application);
};
