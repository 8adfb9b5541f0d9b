#pragma once

#include "Skills/ExternalSkillReviewStatus.h"

#include <QWidget>

#include <optional>

class QLabel;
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

    // The error of the last failed action shows in red, else a notice in orange.
    void render(ExternalSkillReviewStatus status, bool isRescanning, const QString &notesDraft,
        const std::optional<QString> &actionError, const std::optional<QString> &actionNotice = std::nullopt);

    QPlainTextEdit *notesField() const { return m_notes; }
    QLabel *errorLabel() const { return m_error; }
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
    QLabel *m_error;
    QPushButton *m_copyPath;
    QPushButton *m_keep;
    QPushButton *m_approve;
    QPushButton *m_reject;
    bool m_updating = false;
};
