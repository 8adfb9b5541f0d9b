#pragma once

#include <QWebEnginePage>

// The companion's page: its console messages (the page's own and uncaught
// errors, which an isolated page script cannot see) become console reports,
// and the page script's word that a page undid the mask is taken while the
// page waits for it.
class WebCompanionPage : public QWebEnginePage
{
    Q_OBJECT

public:
    using QWebEnginePage::QWebEnginePage;

    // The prompt text, known only to Tandrel's script world, that says the
    // page undid the mask.
    void setMaskTakenWord(const QString &word) { m_maskTakenWord = word; }

signals:
    void consoleMessage(const QString &level, const QString &text, int line, const QString &source);
    // Emitted while the page's renderer waits for the answer, so what is done
    // here is in place before the page can draw again.
    void maskTakenAway();

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
        const QString &sourceID) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
        QString *result) override;

private:
    QString m_maskTakenWord;
};
