#pragma once

#include "Updates/UpdatePresenter.h"

#include <QStringList>

#include <deque>

// Records what the update driver shows and answers alerts from a script
// (button index per alert; without one the alert stays open).
class FakeUpdatePresenter : public UpdatePresenter
{
public:
    struct Progress
    {
        QString text;
        std::optional<QString> button;
        bool broughtForward = false;
    };

    void showProgressWindow(const QString &text, const std::optional<QString> &buttonTitle,
        std::function<void()> buttonAction, bool bringForward) override
    {
        progress.push_back({ text, buttonTitle, bringForward });
        windowOpen = true;
        determinate.reset();
        progressAction = std::move(buttonAction);
    }
    void setProgressValue(double value) override
    {
        if (windowOpen)
            determinate = value;
    }
    bool hasProgressWindow() const override { return windowOpen; }
    void closeProgressWindow() override
    {
        windowOpen = false;
        progressAction = {};
    }
    void runAlert(
        const UpdateAlert &alert, std::function<void(int)> done, std::function<void()> accessory) override
    {
        alerts.push_back(alert);
        openAlertDone = std::move(done);
        openAlertAccessory = std::move(accessory);
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            answerOpenAlert(answer);
        }
    }
    bool isAlertRunning() const override { return static_cast<bool>(openAlertDone); }
    void abortAlert() override
    {
        openAlertDone = {};
        ++abortedAlerts;
    }
    void bringToFront() override { ++broughtToFront; }
    void openUrl(const QUrl &url) override { openedUrls.push_back(url); }

    void answerOpenAlert(int button)
    {
        auto done = std::move(openAlertDone);
        openAlertDone = {};
        if (done)
            done(button);
    }
    void pressProgressButton()
    {
        if (progressAction)
            progressAction();
    }
    QString lastProgressText() const { return progress.empty() ? QString() : progress.back().text; }

    std::vector<Progress> progress;
    std::vector<UpdateAlert> alerts;
    std::deque<int> answers;
    std::function<void(int)> openAlertDone;
    std::function<void()> openAlertAccessory;
    std::function<void()> progressAction;
    std::optional<double> determinate;
    bool windowOpen = false;
    int abortedAlerts = 0;
    int broughtToFront = 0;
    std::vector<QUrl> openedUrls;
};
