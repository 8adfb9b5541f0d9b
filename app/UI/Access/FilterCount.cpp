#include "UI/Access/FilterCount.h"

#include "UI/Access/StatusLine.h"

#include <QLineEdit>

#include <utility>

FilterCount::FilterCount(QLineEdit *field, StatusLine *line, std::function<QString()> words)
    : QObject(field)
    , m_field(field)
    , m_line(line)
    , m_words(std::move(words))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMilliseconds);
    connect(&m_pause, &QTimer::timeout, this, &FilterCount::speak);
    // Each key starts the pause again; what the line showed is already out of date.
    connect(field, &QLineEdit::textEdited, this, [this] {
        refresh();
        m_pause.start();
    });
}

void FilterCount::refresh()
{
    if (!m_line->isHidden())
        m_line->restate(m_words());
}

void FilterCount::speak()
{
    if (!m_field)
        return;
    const QString words = m_words();
    const QString query = m_field->text();
    m_line->reportPassing(words, [self = QPointer<FilterCount>(this), words, query] {
        return self && self->m_field && self->m_field->text() == query && self->m_words() == words;
    });
}

QString FilterCount::of(int shown, int total, const QString &singular, const QString &plural)
{
    if (shown == 0)
        return QStringLiteral("No %1 match").arg(plural);
    const QString noun = total == 1 ? singular : plural;
    if (shown == total)
        return total == 1 ? QStringLiteral("1 %1").arg(noun)
                          : QStringLiteral("All %1 %2").arg(total).arg(noun);
    return QStringLiteral("%1 of %2 %3").arg(shown).arg(total).arg(noun);
}
