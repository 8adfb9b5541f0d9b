#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// Covers a web view whose page's renderer has ended (a crash, the system
// ending it for memory, a kill): the engine leaves the last picture or grey
// there, which no one may take for the page. The cover says what happened and
// offers Reload, and stays until a page shows again.
class PageEndCover final : public QObject
{
    Q_OBJECT

public:
    PageEndCover(QWidget *view, std::function<void()> reload, QObject *parent = nullptr);
    ~PageEndCover() override;

    void show(const QString &notice);
    void hide();
    bool isShown() const { return !m_notice.isEmpty(); }
    QString notice() const { return m_notice; }
    QPushButton *reloadButton() const { return m_reloadButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_cover;
    QLabel *m_text = nullptr;
    QPushButton *m_reloadButton = nullptr;
    std::function<void()> m_reload;
    QString m_notice;
};
