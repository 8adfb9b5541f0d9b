#pragma once

#include "UI/Access/StatusLine.h"
#include "UI/Skills/EntryFields.h"

#include <QWidget>

#include <optional>

class Announcer;
class ElidedLabel;
class QLabel;
class QPushButton;

// The header of the skill and prompt editors: title, unsaved marker, slug
// row, favourite toggle and the last save error.
class EntryHeaderView : public QWidget
{
    Q_OBJECT

public:
    // The prompt editor shows a plain orange marker, the skill editor a capsule with help.
    enum class MarkerStyle { plain, capsule };

    EntryHeaderView(MarkerStyle style, QWidget *parent = nullptr);

    void setEntry(const EntryFields &fields);
    void setUnsaved(bool unsaved);
    // The last save's failure, on the header's status line, spoken as it shows.
    void setSaveError(const std::optional<QString> &error);
    // A save that failed now: spoken even where its words are the last failure's.
    void reportSaveError(const QString &error);
    // A result shown on the same line until the next refresh ("Published to GitHub").
    void reportResult(const QString &result);
    // Spoken by a screen reader while the focus stays where it is: a save's outcome.
    void announce(const QString &message);
    Announcer *announcer() const { return m_announcer; }
    // Skill editor only: "bundle/sub" and "Published" (help: the repository address).
    void setSkillLabels(const std::optional<QString> &bundleText, const std::optional<QString> &publishedURL);

    QString titleText() const;
    QString slugText() const;
    bool unsavedShown() const;
    QString saveErrorText() const;
    QLabel *saveErrorLabel() const;
    QPushButton *favouriteToggle() const { return m_favourite; }
    QString bundleLabelText() const;
    QString publishedHelp() const;

signals:
    void favouriteToggled(bool on);

private:
    ElidedLabel *m_title;
    QWidget *m_marker;
    ElidedLabel *m_slug;
    QWidget *m_bundle;
    QLabel *m_bundleText;
    QWidget *m_published;
    QPushButton *m_favourite;
    StatusLine *m_error;
    Announcer *m_announcer;
};
