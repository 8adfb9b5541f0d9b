#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QTabWidget;
class AppearanceController;

// The settings window: General (appearance, where AI interviews run), Storage
// and Storage Rules. Every setting lives in QSettings under the keys the rest
// of the application reads, so a change applies at once everywhere.
class TandrelSettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit TandrelSettingsView(AppearanceController *appearance, QWidget *parent = nullptr);

    // The storage screens, when the storage subsystem provides them; until
    // then each tab explains that it is not available.
    void setStorageTabs(QWidget *storage, QWidget *storageRules);

    QTabWidget *tabs() const { return m_tabs; }
    QButtonGroup *appearanceButtons() const { return m_appearance; }
    QCheckBox *embeddedTerminalToggle() const { return m_embedded; }
    QString terminalCaption() const;

    static QStringList tabTags();
    // Selects the tab stored under "settingsTab" (another screen may have chosen it).
    void selectStoredTab();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadGeneral();
    void updateTerminalCaption();

    AppearanceController *m_appearanceController;
    QTabWidget *m_tabs;
    QButtonGroup *m_appearance;
    QCheckBox *m_embedded;
    QLabel *m_terminalCaption;
};
