#include "Skills/SecurityFinding.h"

#include "Core/RecordFields.h"

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

QJsonObject SecurityFinding::toJson() const
{
    QJsonObject object {
        { QStringLiteral("id"), uuidText(id) },
        { QStringLiteral("severity"), rawValue(severity) },
        { QStringLiteral("category"), category },
        { QStringLiteral("filePath"), filePath },
        { QStringLiteral("snippet"), snippet },
        { QStringLiteral("context"), context },
        { QStringLiteral("reason"), reason },
        { QStringLiteral("detector"), detector },
        { QStringLiteral("confidence"), confidence },
    };
    RecordFields::insertOptional(object, QStringLiteral("line"), line);
    return object;
}

std::optional<SecurityFinding> SecurityFinding::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    SecurityFinding finding;
    std::optional<QString> idText;
    QString severityText;
    std::optional<QString> snippet;
    std::optional<QString> context;
    if (!readOptionalString(object, QStringLiteral("id"), idText)
        || !readString(object, QStringLiteral("severity"), severityText)
        || !readString(object, QStringLiteral("category"), finding.category)
        || !readString(object, QStringLiteral("filePath"), finding.filePath)
        || !readOptionalInteger(object, QStringLiteral("line"), finding.line)
        || !readOptionalString(object, QStringLiteral("snippet"), snippet)
        || !readOptionalString(object, QStringLiteral("context"), context)
        || !readString(object, QStringLiteral("reason"), finding.reason)
        || !readString(object, QStringLiteral("detector"), finding.detector)
        || !readDouble(object, QStringLiteral("confidence"), finding.confidence))
        return std::nullopt;
    const auto severity = securitySeverityFromRawValue(severityText);
    if (!severity)
        return std::nullopt;
    finding.severity = *severity;
    if (idText) {
        const auto id = uuidFromText(*idText);
        if (!id)
            return std::nullopt;
        finding.id = *id;
    } else {
        finding.id = QUuid::createUuid();
    }
    finding.snippet = snippet.value_or(QString());
    finding.context = context.value_or(finding.snippet);
    return finding;
}
