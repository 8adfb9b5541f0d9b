#pragma once

#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

// A current headless Chromium as the reference for what a page draws: the
// files (`page.html` among them) are written to a folder of their own and
// the page's DOM, as Chromium leaves it after its load, is returned;
// nullopt with no Chromium on the machine, or when it cannot be run.
namespace tandrel::test {

inline std::optional<QString> chromiumDom(const QList<QPair<QString, QByteArray>> &files)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        return std::nullopt;
    QTemporaryDir folder;
    for (const auto &[name, bytes] : files) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return std::nullopt;
    }
    QProcess browser;
    browser.start(QStringLiteral("chromium"),
        { QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
            QStringLiteral("--allow-file-access-from-files"),
            QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile")),
            QStringLiteral("--dump-dom"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("page.html"))).toString() });
    const bool ended = waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 60000);
    endProcess(browser);
    if (!ended)
        return std::nullopt;
    return QString::fromUtf8(browser.readAllStandardOutput());
}

} // namespace tandrel::test
