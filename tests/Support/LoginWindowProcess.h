#pragma once

#include <QProcess>
#include <QString>

#include <utility>

namespace tandrel::test {

// A small Qt login window (a user-name field and a password field) in a child
// process of the test binary, with accessibility on, for tests that read the
// focus of another application. "freeze" on its input makes it stop answering
// for five seconds; slowFocusMs delays its handling of a click into the
// password field. Without accessibility it stays off the accessibility bus,
// as many applications on a Linux desktop do.
class LoginWindowProcess
{
public:
    LoginWindowProcess() = default;
    ~LoginWindowProcess();
    LoginWindowProcess(const LoginWindowProcess &) = delete;
    LoginWindowProcess &operator=(const LoginWindowProcess &) = delete;

    // resourceName becomes the WM_CLASS instance. Waits until the window shows.
    enum class Accessibility { on, off };
    bool start(const QString &resourceName = {}, int slowFocusMs = 0,
        Accessibility accessibility = Accessibility::on);
    // Makes the window unresponsive and waits until it says so.
    bool freeze();

    static constexpr const char *title = "Tandrel Test Login";
    // Set before start: the window's title and the "Save" button's accessible
    // name (its text stays "Save"), for tests of what other programs name things.
    QString windowTitle = QString::fromLatin1(title);
    QString saveButtonName;

    QProcess process;
    // Screen centres of the two fields, as xdotool arguments.
    std::pair<QString, QString> userField;
    std::pair<QString, QString> passwordField;
    // The "Save" button's centre.
    std::pair<QString, QString> saveButton;
};

} // namespace tandrel::test
