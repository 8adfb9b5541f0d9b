#pragma once

#include "Documents/BrowserArtifactExclusions.h"
#include "Documents/BrowserEvidence.h"
#include "Library/Session.h"
#include "Platform/BrowserMode.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QVBoxLayout;

// The browser companion's evidence of one review brief: pins with their
// screenshots, console entries and failed requests, each with an "Include"
// switch, and the recording's browser mode. A switch stores the choice in
// context.json and has request.md rebuilt at once, through FeedbackDocBuilder.
class BrowserEvidenceView : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserEvidenceView(QWidget *parent = nullptr);

    // Takes the recording and loads its evidence, choices and mode.
    void showSession(const Session &session);
    void load();

    const Session &session() const { return m_session; }
    const BrowserEvidence &evidence() const { return m_evidence; }
    const BrowserArtifactExclusions &exclusions() const { return m_exclusions; }
    BrowserMode mode() const { return m_mode; }

    void setPinIncluded(qint64 index, bool included);
    void setConsoleIncluded(qint64 position, bool included);
    void setNetworkIncluded(qint64 position, bool included);

    // Parts, for tests.
    QLabel *modeChip() const { return m_modeChip; }
    QWidget *emptyState() const { return m_empty; }
    // Every switch in row order: pins, then console, then network.
    QList<QCheckBox *> switches() const;
    // The rows' visible texts in order, one list per row.
    QList<QStringList> rowTexts() const;
    QStringList sectionTitles() const;

signals:
    // request.md was rebuilt after a switch; whoever shows it reads it again.
    void requestRebuilt();
    // A switch's rebuild could not write request.md and context.json (both
    // left as they were, the switch back where it was): why.
    void briefNotWritten(const QString &message);

private:
    enum class ArtifactKind { pin, console, network };
    void rebuildRows();
    QWidget *pinRow(const BrowserPin &pin);
    QWidget *consoleRow(qsizetype position, const BrowserConsoleEvent &entry);
    QWidget *networkRow(qsizetype position, const BrowserNetworkFailure &failure);
    QWidget *sectionHeader(const QString &title, qsizetype count);
    QCheckBox *includeSwitch(ArtifactKind kind, qint64 key, bool included, QWidget *parent);
    void setIncluded(ArtifactKind kind, qint64 key, bool included);
    bool persist();
    void refreshRowLooks();

    Session m_session;
    BrowserEvidence m_evidence;
    BrowserArtifactExclusions m_exclusions;
    BrowserMode m_mode = BrowserMode::developer;

    QLabel *m_modeChip;
    QWidget *m_empty;
    QWidget *m_sections;
    QVBoxLayout *m_sectionLayout;
    struct Row
    {
        ArtifactKind kind;
        qint64 key;
        QWidget *widget;
        QCheckBox *toggle;
    };
    QList<Row> m_rows;
    QStringList m_sectionTitles;
};
