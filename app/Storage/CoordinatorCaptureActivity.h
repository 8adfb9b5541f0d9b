#pragma once

#include "Storage/CaptureActivity.h"

class CaptureCoordinator;

// CaptureActivity over the capture coordinator's five busy flags.
class CoordinatorCaptureActivity final : public CaptureActivity
{
    Q_OBJECT

public:
    explicit CoordinatorCaptureActivity(CaptureCoordinator &coordinator, QObject *parent = nullptr);
    bool isBusy() const override;

private:
    CaptureCoordinator &m_coordinator;
};
