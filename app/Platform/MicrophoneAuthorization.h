#pragma once

// Whether the microphone may be used, as the capture start asks it.
enum class MicrophoneAuthorization { notDetermined, restricted, denied, authorized, unknown };
