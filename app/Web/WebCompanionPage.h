#pragma once

#include "Web/TopLoadUnderWay.h"

#include <QWebEnginePage>

// The companion's page: its console messages (the page's own and uncaught
// errors, which an isolated page script cannot see) become console reports,
// and the page script's words (a page undid the mask, a top document was
// made masked or reopened, a popup vouched for may now show a secret) are
// taken while the page waits for them: what is done here is in place before
// the page can draw again. A page that refuses prompts (a sandbox without modals)
// has its words come as console messages instead, late but heard; the page
// script then vouches for no popup.
class WebCompanionPage : public QWebEnginePage
{
    Q_OBJECT

public:
    using QWebEnginePage::QWebEnginePage;

    // The key, known only to Tandrel's script world, that the page script's
    // words end with; before it, the name of the document a word is about.
    void setWordKey(const QString &key) { m_wordKey = key; }

signals:
    void consoleMessage(const QString &level, const QString &text, int line, const QString &source);
    // Emitted while the page's renderer waits for the answer, so what is done
    // here is in place before the page can draw again.
    void maskTakenAway();
    // A top document was made while masked, before anything of it is parsed or drawn. `document`: the name it
    // gives itself; `waited`: said while the page waited for the answer, so
    // heard before anything the document does after; `made`: what it told
    // of itself (nothing when not waited).
    void documentMade(const QString &document, bool waited, const MadeDocument &made);
    // The top document was replaced by document.open(): a new document, but
    // still the one the page made, not one a load under way commits.
    void documentReopened(const QString &document);
    // A popup's owner may have changed so that the mask blurs it.
    void popupDoubted();
    // A document told whether it holds a secret field (JSON), while its page waited.
    void secretFieldsTold(const QString &told);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
        const QString &sourceID) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
        QString *result) override;

private:
    // Whether the message is one of the page script's words (emitted if so);
    // `waited`: the page waits for the answer.
    // `detail`: what the document told beside the word, when waited.
    bool hear(const QString &message, bool waited, const QString &detail = QString());

    QString m_wordKey;
};
