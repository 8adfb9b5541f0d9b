#pragma once

#include <QWebEnginePage>

// The companion's page: its console messages (the page's own and uncaught
// errors, which an isolated page script cannot see) become console reports.
class WebCompanionPage : public QWebEnginePage
{
    Q_OBJECT

public:
    using QWebEnginePage::QWebEnginePage;

signals:
    void consoleMessage(const QString &level, const QString &text, int line, const QString &source);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
        const QString &sourceID) override;
};
