#pragma once

#include "Updates/UpdatePresenter.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The update driver's windows as widgets: the "Tandrel Update" progress window
// (no close button: the update decides when it goes) and application-modal
// alerts that do not block the event loop.
class UpdateWindowPresenter : public QObject, public UpdatePresenter
{
    Q_OBJECT

public:
    explicit UpdateWindowPresenter(QObject *parent = nullptr);
    ~UpdateWindowPresenter() override;

    void showProgressWindow(const QString &text, const std::optional<QString> &buttonTitle,
        std::function<void()> buttonAction, bool bringForward) override;
    void setProgressValue(double value) override;
    bool hasProgressWindow() const override { return m_window != nullptr; }
    void closeProgressWindow() override;
    void runAlert(const UpdateAlert &alert, std::function<void(int)> done,
        std::function<void()> accessoryAction) override;
    bool isAlertRunning() const override { return m_alert != nullptr; }
    void abortAlert() override;
    void bringToFront() override;
    void openUrl(const QUrl &url) override;

    QWidget *progressWindow() const;
    QDialog *alertDialog() const { return m_alert; }
    QString progressText() const;
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *progressButton() const { return m_button; }

private:
    QPointer<QWidget> m_window;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_button = nullptr;
    std::function<void()> m_buttonAction;
    QPointer<QDialog> m_alert;
};
