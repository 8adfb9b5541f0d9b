#include "Support/CompanionSession.h"

#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/MonotonicClock.h"
#include "Core/TandrelJson.h"
#include "Support/WhileServing.h"

#include <QJsonObject>

namespace tandrel::test {

void recordInto(BrowserCompanionService &service, const QString &sessionId, const QString &folder)
{
    service.setSessionProvider(
        [sessionId, folder] { return std::pair(std::optional(BrowserEvidenceSession { sessionId, folder }), true); });
    service.setRecordingStateProvider([] { return true; });
    service.evidenceAdmission().open({ sessionId, folder }, MonotonicClock::uptimeSeconds());
}

QList<QByteArray> pinAndClickFrames(
    int &index, const QString &selector, const QString &tagName, const QByteArray &outerHTML)
{
    QList<QByteArray> frames;
    for (const char *kind : { "pin", "browser_click" }) {
        const QJsonObject frame { { "schema", 1 }, { "kind", kind }, { "sessionID", "S1" }, { "timestamp", 2 },
            { "tab", QJsonObject { { "url", "https://shop.example/login" } } },
            { "payload",
                QJsonObject { { "index", ++index }, { "selector", selector }, { "tagName", tagName },
                    { "outerHTML", QString::fromUtf8(outerHTML) } } } };
        frames << TandrelJson::encodeLine(frame).trimmed();
    }
    return frames;
}

QStringList answersToEach(const QString &socketPath, const QList<QByteArray> &frames)
{
    return whileServing<QStringList>([&] {
        QStringList messages;
        CompanionFrameClient client(socketPath);
        for (const QByteArray &frame : frames) {
            client.sendFrame(frame);
            const auto answer = client.readFrame();
            messages << (answer
                    ? TandrelJson::decodeObject(*answer).value_or(QJsonObject()).value("message").toString()
                    : QStringLiteral("no answer"));
        }
        return messages;
    });
}

} // namespace tandrel::test
