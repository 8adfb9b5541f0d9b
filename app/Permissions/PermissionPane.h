#pragma once

// The help a request opens when Linux offers no prompt of its own: one per
// permission, in checklist order.
enum class PermissionPane { screenCapture, accessibility, inputEvents, microphone, speechRecognition };
