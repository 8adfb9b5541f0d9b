#pragma once

#include <QString>
#include <QStringList>

// The rounded box the interview scripts print: 58 columns wide. Lines marked
// open get no right border (they hold values of any length).
namespace ScriptBanner {

struct Line
{
    QString text;
    bool open = false;
};

inline QString box(const QList<Line> &lines)
{
    constexpr int width = 58;
    const QString rule = QString(width - 2, QChar(0x2500));
    QStringList out { QChar(0x256D) + rule + QChar(0x256E) };
    for (const Line &line : lines) {
        QString row = QChar(0x2502) + line.text;
        if (!line.open)
            row = row.leftJustified(width - 1, QLatin1Char(' ')) + QChar(0x2502);
        out << row;
    }
    out << QChar(0x2570) + rule + QChar(0x256F);
    return out.join(QLatin1Char('\n'));
}

} // namespace ScriptBanner
