#include "Web/WebCompanionPage.h"

void WebCompanionPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID)
{
    QString name = QStringLiteral("log");
    if (level == WarningMessageLevel)
        name = QStringLiteral("warning");
    else if (level == ErrorMessageLevel)
        name = QStringLiteral("error");
    emit consoleMessage(name, message, lineNumber, sourceID);
}

bool WebCompanionPage::javaScriptPrompt(
    const QUrl &securityOrigin, const QString &message, const QString &defaultValue, QString *result)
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
    if (heard) {
        emit(this->*heard)();
        if (result)
            result->clear();
        return true;
    }
    return QWebEnginePage::javaScriptPrompt(securityOrigin, message, defaultValue, result);
}
