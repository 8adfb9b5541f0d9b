#pragma once

#include "UI/Text/WrappedMessageLabel.h"

#include <QString>

class Announcer;
class StatusChorus;

// The one place a screen shows the result of what the person did, or an
// error: a line that wraps in its pane and speaks whatever it shows, once the
// burst of changes the outcome caused is over, with the focus left where it
// was. Notices that arrive together are spoken together, none dropped. A
// screen that shows results another way would be silent to a screen reader.
class StatusLine : public WrappedMessageLabel
{
    Q_OBJECT

public:
    // `progress`: work under way ("Scanning..."), heard at the press; a
    // passing state, spoken only if the line still shows it when its turn
    // comes, so an outcome quicker than that is heard alone.
    enum class Kind { result, error, progress };

    // `breakAnywhere`: a long path may break after its slashes (the text
    // then holds invisible breaks); otherwise it wraps at spaces only.
    explicit StatusLine(QWidget *parent = nullptr, bool breakAnywhere = true);

    // Shows and speaks the message. The same message again is spoken again
    // only as a new outcome (`fresh`); a screen refreshing what it already
    // shows stays quiet. `spokenAfter`, shown elsewhere on the screen (why
    // some buttons went out of use), is spoken after it in the same breath:
    // two notices at once, a reader would cut the first short.
    void report(const QString &message, Kind kind = Kind::result, bool fresh = true,
        const QString &spokenAfter = QString());
    // The words brought up to date after a change no one asked for (sizes
    // measured again after a transfer): shown, not spoken. Spoken beside the
    // transfer's own outcome, they would cut it short.
    void restate(const QString &message, Kind kind = Kind::result);
    // Nothing to show: the line goes away, silently.
    void clear();

    // Speaks through the chorus, which lets one of the lines showing the
    // same status speak it.
    void joinChorus(StatusChorus *chorus);

    const QString &message() const { return m_message; }
    bool isError() const { return m_kind == Kind::error; }
    Announcer *announcer() const { return m_announcer; }

private:
    void showText(const QString &text);

    Announcer *m_announcer;
    StatusChorus *m_chorus = nullptr;
    const bool m_breakAnywhere;
    QString m_message;
    QString m_spokenAfter;
    Kind m_kind = Kind::result;
};
