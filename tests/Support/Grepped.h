#pragma once

#include "Support/ProcessEnd.h"

#include <QProcess>
#include <QString>

namespace tandrel::test {

// The files under `folder` holding `text` anywhere, binary files included, as grep finds them.
inline QString grepped(const QString &folder, const QString &text)
{
    QProcess grep;
    grep.start(QStringLiteral("grep"),
        { QStringLiteral("-r"), QStringLiteral("-a"), QStringLiteral("-l"), QStringLiteral("-F"),
            QStringLiteral("--"), text, folder });
    if (!endsWithin(grep, 20000))
        return QString();
    return QString::fromUtf8(grep.readAllStandardOutput()).trimmed();
}

} // namespace tandrel::test
