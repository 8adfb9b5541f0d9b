#include "Platform/TrayHostActivity.h"

TrayHostActivity &TrayHostActivity::shared()
{
    static TrayHostActivity activity;
    return activity;
}

void TrayHostActivity::noteIconPressed(qint64 atMs)
{
    m_lastIconPressMs.store(atMs);
    emit iconPressed(atMs);
}
