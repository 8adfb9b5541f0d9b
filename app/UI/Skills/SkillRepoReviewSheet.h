#pragma once

#include "Core/CancelToken.h"
#include "UI/Access/StatusLine.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class SkillReviewStore;

// "Review Skill Repo": takes a repository address and has the store download,
// strip and scan it on a worker. Cancel (or Escape, or closing the window)
// closes at once and stops a running download there and then: the store ends
// it as cancelled and leaves nothing in quarantine, and onComplete is not
// called. The sheet deletes itself when closed.
class SkillRepoReviewSheet : public QDialog
{
    Q_OBJECT

public:
    SkillRepoReviewSheet(std::shared_ptr<const SkillReviewStore> store, std::function<void()> onComplete,
        QWidget *parent = nullptr);

    void start();
    void reject() override;

    bool isRunning() const { return m_running; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit *field() const { return m_field; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    StatusLine *errorLabel() const { return m_errorLabel; }

private:
    void render();

    std::shared_ptr<const SkillReviewStore> m_store;
    std::function<void()> m_onComplete;
    QLineEdit *m_field;
    StatusLine *m_errorLabel;
    QPushButton *m_primary;
    QPushButton *m_cancel;
    bool m_running = false;
    std::optional<CancelToken> m_run;
    std::optional<QString> m_error;
};
