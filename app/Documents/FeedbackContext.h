#pragma once

#include "Browser/BrowserPin.h"
#include "Browser/BrowserViewport.h"
#include "Documents/BrowserArtifactExclusions.h"
#include "Documents/FeedbackBrief.h"
#include "Documents/FeedbackViewportScreenshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// context.json of a review-brief session: the structured companion of
// request.md. A required field missing or of the wrong type fails the whole
// file; unknown keys are dropped on the next write.
struct FeedbackContext
{
    // A browser-companion pin as stored in the file.
    struct BrowserEvidencePin
    {
        qint64 index = 0;
        std::optional<QString> url;
        std::optional<QString> tagName;
        std::optional<QString> selector;
        std::optional<QString> role;
        std::optional<QString> ariaName;
        std::optional<QString> title;
        std::optional<BrowserViewport> viewport;
        std::optional<QString> colorScheme;
        std::optional<QString> screenshotPath;
        std::optional<QString> jsonPath;
        std::optional<QString> source;

        BrowserEvidencePin() = default;
        explicit BrowserEvidencePin(const BrowserPin &pin);
        bool operator==(const BrowserEvidencePin &) const = default;
        QJsonObject toJson() const;
        static BrowserEvidencePin decode(const QJsonObject &object);
    };

    // One walkthrough step, made from one click event.
    struct Step
    {
        qint64 index = 0;
        std::optional<qint64> renderedStepIndex;
        double timestamp = 0;
        double relativeTime = 0;
        std::optional<QString> app;
        std::optional<QString> window;
        std::optional<QString> url;
        std::optional<QString> axLabel;
        std::optional<double> x;
        std::optional<double> y;
        std::optional<QString> screenshot;
        std::optional<QString> narration;
        std::optional<BrowserEvidencePin> browserEvidence;

        bool operator==(const Step &) const = default;
        QJsonObject toJson() const;
        static Step decode(const QJsonObject &object);
    };

    // A pin taken in the in-app browser window, made from its web_pin event.
    struct BrowserPinStep
    {
        qint64 index = 0;
        double timestamp = 0;
        double relativeTime = 0;
        std::optional<QString> url;
        std::optional<QString> tagName;
        std::optional<QString> selector;
        std::optional<double> x;
        std::optional<double> y;
        std::optional<QString> screenshot;
        std::optional<QString> json;
        std::optional<QString> narration;

        bool operator==(const BrowserPinStep &) const = default;
        QJsonObject toJson() const;
        static BrowserPinStep decode(const QJsonObject &object);
    };

    struct BrowserEvidenceConsole
    {
        double timestamp = 0;
        QString level;
        QString text;
        std::optional<QString> source;

        bool operator==(const BrowserEvidenceConsole &) const = default;
        QJsonObject toJson() const;
        static BrowserEvidenceConsole decode(const QJsonObject &object);
    };

    struct BrowserEvidenceNetwork
    {
        double timestamp = 0;
        QString method;
        std::optional<QString> url;
        std::optional<qint64> status;
        std::optional<QString> failureReason;

        bool operator==(const BrowserEvidenceNetwork &) const = default;
        QJsonObject toJson() const;
        static BrowserEvidenceNetwork decode(const QJsonObject &object);
    };

    // Everything the companion delivered; exclusions are not applied here.
    struct BrowserEvidenceSnapshot
    {
        // Pins not made by a click (marked, or without a source).
        QList<BrowserEvidencePin> pins;
        QList<BrowserEvidenceConsole> console;
        QList<BrowserEvidenceNetwork> networkFailures;
        std::optional<QList<FeedbackViewportScreenshot>> viewports;

        bool operator==(const BrowserEvidenceSnapshot &) const = default;
        QJsonObject toJson() const;
        static BrowserEvidenceSnapshot decode(const QJsonObject &object);
    };

    QString sessionID;
    QDateTime createdAt;
    QString requestFile = QStringLiteral("request.md");
    std::optional<QString> video;
    QString audio = QStringLiteral("narration/narration.caf");
    QString transcript = QStringLiteral("narration/narration.txt");
    QList<Step> steps;
    QList<BrowserPinStep> browserPins;
    std::optional<BrowserEvidenceSnapshot> browserEvidence;
    std::optional<BrowserArtifactExclusions> excludedBrowserArtifacts;
    std::optional<QString> browserMode;
    std::optional<FeedbackBrief> brief;
    // "edited" while request.md holds text edited by hand (and saved) from
    // `brief`; absent while request.md is `brief` as rendered. Any rebuild
    // renders request.md anew and drops it.
    std::optional<QString> requestSource;
    // "diskFull" when the disk cut the capture short (as meta.json says): what
    // the file describes is only what was recorded until then.
    std::optional<QString> cutShort;

    static constexpr auto editedRequestSource = "edited";

    bool operator==(const FeedbackContext &) const = default;
    QJsonObject toJson() const;
    // Raises DocumentDecodingError.
    static FeedbackContext decode(const QJsonObject &object);
    // Nothing when the bytes are not JSON or don't decode.
    static std::optional<FeedbackContext> fromJsonBytes(const QByteArray &bytes);
};
