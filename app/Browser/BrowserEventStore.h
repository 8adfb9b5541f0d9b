#pragma once

#include "Browser/BrowserConsoleEvent.h"
#include "Platform/BrowserMode.h"
#include "Browser/BrowserNetworkFailure.h"
#include "Browser/BrowserPin.h"

#include <QString>

#include <optional>
#include <vector>

// Reader and writer of one session's browser/ folder. Holds no state of its own:
// the folder is the state. Writes to one session's files are serialised across
// threads, so two connections' frames never lose a line.
class BrowserEventStore
{
public:
    explicit BrowserEventStore(QString sessionFolder);

    const QString &sessionFolder() const { return m_sessionFolder; }
    QString browserFolder() const;

    void writeMode(BrowserMode mode) const;
    BrowserMode readMode() const;

    // "browser/pins/pin-NNN.png", or nothing when the data URL is missing or unusable.
    std::optional<QString> writePinScreenshot(qint64 index, const std::optional<QString> &dataURL) const;
    // Scrubs the pin, writes browser/pins/pin-NNN.json and logs it in browser/events.jsonl.
    // Returns the pin file's absolute path.
    QString writePin(const BrowserPin &pin) const;
    // The controller's pin road: the pin moves to the next free index when its own is
    // already taken in this session, so earlier pins and screenshots are never
    // overwritten; then its screenshot (failures dropped) and its record are written.
    BrowserPin storePin(BrowserPin pin, const std::optional<QString> &screenshotDataURL) const;

    void writeConsoleEvent(const BrowserConsoleEvent &event) const;
    void writeNetworkFailure(const BrowserNetworkFailure &failure) const;
    std::optional<QString> writeViewportScreenshot(const QString &label, const std::optional<QString> &dataURL,
                                                   qint64 index) const;

    // Pins in file-name order. A damaged pin file is skipped (and logged), never
    // hiding the others.
    std::vector<BrowserPin> listPins() const;
    // Lenient readers of the two capped logs: undecodable lines are skipped.
    std::vector<BrowserConsoleEvent> listConsoleEvents() const;
    std::vector<BrowserNetworkFailure> listNetworkFailures() const;

    static QString pinFileName(qint64 index, const QString &extension);
    static QString safeViewportLabel(const QString &label);
    // The decoded bytes of a base64 data URL, or nothing.
    static std::optional<QByteArray> decodeDataURL(const std::optional<QString> &dataURL);

private:
    QString path(const QString &relative) const;
    QString writePinImage(qint64 index, const QByteArray &image) const;
    QString writeScrubbedPin(const BrowserPin &scrubbed) const;
    // Rewrites the small capped logs whole, keeping their last lines.
    void appendCapped(const QString &relative, const QByteArray &line) const;
    // Appends to a log that keeps every line, without reading it back.
    void appendLine(const QString &relative, const QByteArray &line) const;
    std::vector<QByteArray> existingLines(const QString &absolutePath) const;

    QString m_sessionFolder;
};
