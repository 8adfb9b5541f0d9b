#pragma once

#include <QString>

// Text that goes into a shell script as one word, whatever it holds.
namespace ShellQuoting {

// The text in single quotes, each inner quote written as '\''.
inline QString singleQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A here-document delimiter, starting from base, that is no line of text.
inline QString hereDocDelimiter(const QString &text, const QString &base)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString delimiter = base;
    for (int suffix = 1; lines.contains(delimiter); ++suffix)
        delimiter = base + QLatin1Char('_') + QString::number(suffix);
    return delimiter;
}

} // namespace ShellQuoting
