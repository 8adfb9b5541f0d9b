#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

namespace tandrel::test {

// Splits the test's screen into RandR monitors (xrandr --setmonitor) for one
// test, and removes them again.
class SplitScreen
{
public:
    explicit SplitScreen(const QList<QPair<QString, QRect>> &monitors)
    {
        for (const auto &[name, r] : monitors) {
            const QString geometry
                = QStringLiteral("%1/300x%2/300+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
            if (QProcess::execute(QStringLiteral("xrandr"),
                    { QStringLiteral("--setmonitor"), name, geometry, QStringLiteral("none") })
                == 0)
                m_names.append(name);
        }
    }
    ~SplitScreen()
    {
        for (const QString &name : m_names)
            QProcess::execute(QStringLiteral("xrandr"), { QStringLiteral("--delmonitor"), name });
    }
    SplitScreen(const SplitScreen &) = delete;
    SplitScreen &operator=(const SplitScreen &) = delete;
    bool ok(int expected) const { return m_names.size() == expected; }

private:
    QStringList m_names;
};

} // namespace tandrel::test
