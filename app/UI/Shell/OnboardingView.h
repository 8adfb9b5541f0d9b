#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class PermissionRow;
class PermissionsModel;

// The permissions checklist: the three required checks, then microphone and
// speech in a collapsible section. While on screen it refreshes the model
// once a second, so a change made outside Tandrel shows up by itself.
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { onboarding, settings };

    OnboardingView(PermissionsModel *permissions, Mode mode, std::function<bool()> needsInstallation = {},
        QWidget *parent = nullptr);

    static constexpr int maximumListWidth = 680;
    static constexpr int minimumListHeight = 480;

    // The whole checklist and its buttons without scrolling, at the list's widest.
    QSize sizeHint() const override;

    Mode mode() const { return m_mode; }
    bool isPolling() const { return m_poll.isActive(); }
    bool voiceSectionExpanded() const;

    QString heading() const;
    QString progressText() const;
    PermissionRow *row(int index) const;
    QPushButton *alreadyAllowedButton() const { return m_alreadyAllowed; }
    QWidget *dragHint() const { return m_dragHint; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *checkAgainButton() const { return m_checkAgain; }
    QToolButton *voiceToggle() const { return m_voiceToggle; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Holds "Check again" and "Done" below the scrolling list.
    QWidget *buttonBar() const { return m_buttonBar; }

    static int readyCount(const PermissionsModel &permissions);

signals:
    void doneClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshView();
    void setVoiceExpanded(bool expanded);

    PermissionsModel *m_permissions;
    Mode m_mode;
    std::function<bool()> m_needsInstallation;
    QTimer m_poll;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QLabel *m_heading;
    QLabel *m_progress;
    std::vector<PermissionRow *> m_rows;
    QPushButton *m_alreadyAllowed;
    QWidget *m_dragHint;
    QToolButton *m_voiceToggle;
    QWidget *m_voiceSection;
    QWidget *m_buttonBar;
    QPushButton *m_checkAgain;
    QPushButton *m_done = nullptr;
};
