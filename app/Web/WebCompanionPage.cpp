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
