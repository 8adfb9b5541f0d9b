#include "Web/WebCompanionPage.h"

void WebCompanionPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID)
{
    // A word whose prompt the page refused (a sandbox without modals) comes
    // this way: not waited for, but heard.
    if (hear(message))
        return;
    QString name = QStringLiteral("log");
    if (level == WarningMessageLevel)
        name = QStringLiteral("warning");
    else if (level == ErrorMessageLevel)
        name = QStringLiteral("error");
    emit consoleMessage(name, message, lineNumber, sourceID);
}

bool WebCompanionPage::hear(const QString &message)
{
    const auto said = [&](QLatin1String word) {
        return !m_wordKey.isEmpty() && message.size() == word.size() + m_wordKey.size()
            && message.startsWith(word) && message.endsWith(m_wordKey);
    };
    void (WebCompanionPage::*heard)() = nullptr;
    if (said(QLatin1String("tandrel-mask-taken:")))
        heard = &WebCompanionPage::maskTakenAway;
    else if (said(QLatin1String("tandrel-document-made:")))
        heard = &WebCompanionPage::documentMade;
    else if (said(QLatin1String("tandrel-popup-doubt:")))
        heard = &WebCompanionPage::popupDoubted;
    else if (!said(QLatin1String("tandrel-hearing:")))
        return false;
    if (heard)
        emit(this->*heard)();
    return true;
}

bool WebCompanionPage::javaScriptPrompt(
    const QUrl &securityOrigin, const QString &message, const QString &defaultValue, QString *result)
{
    if (hear(message)) {
        // The answer tells the page script its word was heard in time.
        if (result)
            *result = QStringLiteral("heard");
        return true;
    }
    return QWebEnginePage::javaScriptPrompt(securityOrigin, message, defaultValue, result);
}
