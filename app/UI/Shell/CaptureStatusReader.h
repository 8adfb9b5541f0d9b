#pragma once

#include "UI/Shell/CaptureStatus.h"

class CaptureCoordinator;

namespace CaptureStatusReader {

// The coordinator's published state, read in one step.
CaptureStatus read(const CaptureCoordinator &coordinator);

} // namespace CaptureStatusReader
