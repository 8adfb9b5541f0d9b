#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QLineEdit;
class StatusLine;

// What a filter field leaves in view ("3 of 40 findings", "No findings
// match"), shown on a line under the field and heard once typing pauses, the
// keys left in the field. A count that is no longer true when its turn to be
// spoken comes (the person typed on, the list changed under it) is not spoken.
class FilterCount : public QObject
{
    Q_OBJECT

public:
    // `words`: what the filter leaves in view now, in words (see `of`).
    FilterCount(QLineEdit *field, StatusLine *line, std::function<QString()> words);

    // The list was filled again: a count shown is brought up to date, silently.
    void refresh();
    StatusLine *line() const { return m_line; }

    // "No skills match", "All 4 skills", "1 of 4 skills".
    static QString of(int shown, int total, const QString &singular, const QString &plural);

    // How long typing must pause before the count is said.
    static constexpr int pauseMilliseconds = 500;

private:
    void speak();

    QPointer<QLineEdit> m_field;
    StatusLine *m_line;
    std::function<QString()> m_words;
    QTimer m_pause;
};
