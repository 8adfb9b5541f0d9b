#pragma once

#include "Skills/ExternalSkillReviewStatus.h"
#include "UI/Access/StatusLine.h"

#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;

// The review detail's foot: the notes draft, the last action's message
// (wrapping on a row of its own over the buttons), and Copy Package Path, Keep Quarantined, Approve and
// Reject. It reports presses and edits; the detail runs them.
class ReviewDecisionBar : public QWidget
{
    Q_OBJECT

public:
    enum class Decision { keepQuarantined, approve, reject };

    explicit ReviewDecisionBar(QWidget *parent = nullptr);

    // The error of the last failed action shows in red, else what the last
    // action did; either is spoken as it shows.
    // A decision's or a scan's outcome is spoken with it.
    void render(ExternalSkillReviewStatus status, bool isRescanning, const QString &notesDraft,
        const std::optional<QString> &actionError, const std::optional<QString> &actionNotice = std::nullopt);

    QPlainTextEdit *notesField() const { return m_notes; }
    StatusLine *errorLabel() const { return m_error; }
    QPushButton *copyPathButton() const { return m_copyPath; }
    QPushButton *keepButton() const { return m_keep; }
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *rejectButton() const { return m_reject; }

signals:
    void notesEdited(const QString &notes);
    void decided(Decision decision);
    void copyPackagePathRequested();

private:
    QPlainTextEdit *m_notes;
    StatusLine *m_error;
    QPushButton *m_copyPath;
    QPushButton *m_keep;
    QPushButton *m_approve;
    QPushButton *m_reject;
    bool m_updating = false;
};
