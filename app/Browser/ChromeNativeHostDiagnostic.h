#pragma once

#include <QString>

#include <optional>

// One finding of the registration diagnosis.
struct ChromeNativeHostDiagnostic
{
    enum class Severity { ok, warning, error };

    QString id;
    Severity severity = Severity::ok;
    QString title;
    std::optional<QString> detail;

    bool operator==(const ChromeNativeHostDiagnostic &) const = default;
};
