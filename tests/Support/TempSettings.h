#pragma once

#include <QSettings>
#include <QTemporaryDir>

namespace tandrel::test {

// Points the user-scope QSettings of this test process at a fresh temp folder,
// so a test never reads or writes the real user's preferences. Each test case
// runs in its own process, so the path need not be restored.
class TempSettings
{
public:
    TempSettings()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace tandrel::test
