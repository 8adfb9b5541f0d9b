#pragma once

#include "Library/Session.h"

#include <QWidget>

#include <functional>
#include <optional>

class CardFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

// The review brief's walkthrough video: its file name and "Open Video", which
// hands it to the default player; or a note that there is none.
class WalkthroughVideoRow : public QWidget
{
    Q_OBJECT

public:
    explicit WalkthroughVideoRow(std::function<void(const QString &)> openFile, QWidget *parent = nullptr);

    // Looks the file up again (video/walkthrough.mov, else .mp4).
    void showSession(const Session &session);

    const std::optional<QString> &videoFile() const { return m_video; }
    QLabel *missingLabel() const { return m_missing; }
    QLabel *fileLabel() const { return m_fileName; }
    QPushButton *openButton() const { return m_open; }
    bool showsVideo() const;

private:
    std::function<void(const QString &)> m_openFile;
    std::optional<QString> m_video;
    QStackedWidget *m_stack;
    QLabel *m_missing;
    CardFrame *m_card;
    QLabel *m_fileName;
    QPushButton *m_open;
};
