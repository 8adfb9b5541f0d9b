#include "UI/Shell/RecordingStatusViewModel.h"

QString RecordingStatusViewModel::formattedElapsed(int seconds)
{
    const int s = std::max(0, seconds);
    if (s < 3600)
        return QString::asprintf("%02d:%02d", (s % 3600) / 60, s % 60);
    return QString::asprintf("%d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
}
