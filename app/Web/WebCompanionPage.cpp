#include "Web/WebCompanionPage.h"

#include <QJsonDocument>
#include <QJsonObject>

void WebCompanionPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID)
{
    // A word whose prompt the page refused (a sandbox without modals) comes
    // this way: not waited for, but heard.
    if (hear(message, false))
        return;
    QString name = QStringLiteral("log");
    if (level == WarningMessageLevel)
        name = QStringLiteral("warning");
    else if (level == ErrorMessageLevel)
        name = QStringLiteral("error");
    emit consoleMessage(name, message, lineNumber, sourceID);
}

bool WebCompanionPage::hear(const QString &message, bool waited, const QString &detail)
{
    // "<word><document>:<key>", the document's name as the page script
    // makes it: 24 hexadecimal digits.
    constexpr qsizetype documentLength = 24;
    QString document;
    const auto said = [&](QLatin1String word) {
        if (m_wordKey.isEmpty() || message.size() != word.size() + documentLength + 1 + m_wordKey.size()
            || !message.startsWith(word) || !message.endsWith(m_wordKey)
            || message.at(word.size() + documentLength) != QLatin1Char(':'))
            return false;
        document = message.mid(word.size(), documentLength);
        for (const QChar c : document) {
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
                return false;
        }
        return true;
    };
    if (said(QLatin1String("tandrel-mask-taken:")))
        emit maskTakenAway();
    else if (said(QLatin1String("tandrel-document-made:"))) {
        // Told by Tandrel's own world of the new document, before any of the
        // page's scripts ran in it; anything else reads as nothing known.
        const QJsonObject told = waited ? QJsonDocument::fromJson(detail.toUtf8()).object() : QJsonObject();
        emit documentMade(document, waited, MadeDocument::fromJson(told));
    }
    else if (said(QLatin1String("tandrel-document-reopened:")))
        emit documentReopened(document);
    else if (said(QLatin1String("tandrel-popup-doubt:")))
        emit popupDoubted();
    else if (said(QLatin1String("tandrel-secret-fields:"))) {
        if (waited)
            emit secretFieldsTold(detail);
    }
    else if (!said(QLatin1String("tandrel-hearing:")))
        return false;
    return true;
}

bool WebCompanionPage::javaScriptPrompt(
    const QUrl &securityOrigin, const QString &message, const QString &defaultValue, QString *result)
{
    if (hear(message, true, defaultValue)) {
        // The answer tells the page script its word was heard in time.
        if (result)
            *result = QStringLiteral("heard");
        return true;
    }
    return QWebEnginePage::javaScriptPrompt(securityOrigin, message, defaultValue, result);
}
