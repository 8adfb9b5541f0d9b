#include "Skills/PackageScripts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace PackageScripts {

QByteArray lines(QByteArrayView json)
{
    if (!json.contains("\"scripts\""))
        return {};
    const QJsonObject scripts
        = QJsonDocument::fromJson(json.toByteArray()).object().value("scripts").toObject();
    if (scripts.isEmpty())
        return {};
    QList<QByteArray> byLine(json.count('\n') + 1);
    const qsizetype from = json.indexOf("\"scripts\"");
    for (auto script = scripts.constBegin(); script != scripts.constEnd(); ++script) {
        const QByteArray value = script.value().toString().toUtf8().replace('\n', ' ').replace('\r', ' ');
        if (value.isEmpty())
            continue;
        const qsizetype at = json.indexOf("\"" + script.key().toUtf8() + "\"", from);
        const qsizetype line = at < 0 ? 0 : QByteArrayView(json).first(at).count('\n');
        QByteArray &kept = byLine[line];
        kept += kept.isEmpty() ? value : "; " + value;
    }
    return byLine.join('\n');
}

} // namespace PackageScripts
