#include "UI/Shell/UpdateWindowPresenter.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Shell/WindowPlacement.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdateWindowPresenter::UpdateWindowPresenter(QObject *parent)
    : QObject(parent)
{
}

UpdateWindowPresenter::~UpdateWindowPresenter()
{
    abortAlert();
    closeProgressWindow();
}

void UpdateWindowPresenter::showProgressWindow(const QString &text, const std::optional<QString> &buttonTitle,
    std::function<void()> buttonAction, bool bringForward)
{
    if (!m_window) {
        m_window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        m_window->setWindowTitle(QStringLiteral("Tandrel Update"));
        m_window->setFixedSize(420, 140);
        WindowPlacement::install(m_window);
        m_label = new QLabel(m_window);
        m_label->setWordWrap(true);
        m_label->setGeometry(24, 18, 372, 36);
        m_bar = new QProgressBar(m_window);
        m_bar->setGeometry(24, 66, 372, 14);
        m_bar->setTextVisible(false);
        m_button = new QPushButton(m_window);
        m_button->setGeometry(265, 94, 135, 32);
        connect(m_button, &QPushButton::clicked, this, [this] {
            if (m_buttonAction) {
                auto action = m_buttonAction;
                action();
            }
        });
    }
    m_label->setText(text);
    m_buttonAction = std::move(buttonAction);
    m_button->setText(buttonTitle.value_or(QString()));
    m_button->setVisible(buttonTitle.has_value());
    // Indeterminate until a step reports a fraction.
    m_bar->setRange(0, 0);
    if (bringForward) {
        m_window->show();
        m_window->raise();
    }
}

void UpdateWindowPresenter::setProgressValue(double value)
{
    if (!m_window)
        return;
    m_bar->setRange(0, 1000);
    m_bar->setValue(static_cast<int>(std::clamp(value, 0.0, 1.0) * 1000));
}

void UpdateWindowPresenter::closeProgressWindow()
{
    if (m_window) {
        m_window->close();
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_label = nullptr;
    m_bar = nullptr;
    m_button = nullptr;
    m_buttonAction = {};
}

namespace {

// Read as the app's other questions are: an alert named by its message and
// described by the rest, so a reader says what happened, not "Tandrel dialog".
void readAsAlert(QDialog *dialog, const UpdateAlert &alert)
{
    AccessibleKind::setRole(dialog, QAccessible::AlertMessage);
    dialog->setAccessibleName(AccessibleKind::plainWords(alert.messageText, Qt::AutoText));
    dialog->setAccessibleDescription(AccessibleKind::plainWords(alert.informativeText, Qt::AutoText));
}

} // namespace

void UpdateWindowPresenter::runAlert(
    const UpdateAlert &alert, std::function<void(int)> done, std::function<void()> accessoryAction)
{
    abortAlert();
    auto *dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog->setWindowTitle(QStringLiteral("Tandrel"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    readAsAlert(dialog, alert);
    WindowPlacement::install(dialog);
    auto *column = new QVBoxLayout(dialog);
    auto *message = new QLabel(alert.messageText, dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    column->addWidget(message);
    auto *informative = new QLabel(alert.informativeText, dialog);
    informative->setWordWrap(true);
    column->addWidget(informative);
    if (alert.accessoryButtonTitle) {
        auto *accessory = new QPushButton(*alert.accessoryButtonTitle, dialog);
        accessory->setAutoDefault(false);
        connect(accessory, &QPushButton::clicked, dialog, [accessoryAction] {
            if (accessoryAction)
                accessoryAction();
        });
        column->addWidget(accessory, 0, Qt::AlignLeft);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto answer = std::make_shared<std::function<void(int)>>(std::move(done));
    // Reverse order on screen, the default button rightmost, as desktop dialogs place it.
    for (int index = static_cast<int>(alert.buttons.size()) - 1; index >= 0; --index) {
        auto *button = new QPushButton(alert.buttons.at(index), dialog);
        if (index == 0)
            button->setDefault(true);
        connect(button, &QPushButton::clicked, dialog, [this, dialog, answer, index] {
            auto callback = std::move(*answer);
            *answer = {};
            if (m_alert == dialog)
                m_alert = nullptr;
            dialog->close();
            if (callback)
                callback(index);
        });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // Closing the window any other way counts as the last button (the dismissive one).
    const int lastButton = std::max(0, static_cast<int>(alert.buttons.size()) - 1);
    connect(dialog, &QDialog::rejected, this, [this, dialog, answer, lastButton] {
        auto callback = std::move(*answer);
        *answer = {};
        if (m_alert == dialog)
            m_alert = nullptr;
        if (callback)
            callback(lastButton);
    });
    m_alert = dialog;
    dialog->show();
}

void UpdateWindowPresenter::abortAlert()
{
    if (!m_alert)
        return;
    QPointer<QDialog> dialog = m_alert;
    m_alert = nullptr;
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}

void UpdateWindowPresenter::bringToFront()
{
    QWidget *target = m_alert ? static_cast<QWidget *>(m_alert.data()) : m_window.data();
    if (!target)
        return;
    target->show();
    target->raise();
    target->activateWindow();
}

void UpdateWindowPresenter::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QWidget *UpdateWindowPresenter::progressWindow() const
{
    return m_window;
}

QString UpdateWindowPresenter::progressText() const
{
    return m_label ? m_label->text() : QString();
}
