#pragma once

#include "Platform/SoundServerState.h"

#include <QWidget>

class QLabel;

class QPushButton;

// Shown above the library while microphone or speech is missing: capture
// works, narration needs these two.
class VoicePermissionsBanner : public QWidget
{
    Q_OBJECT

public:
    explicit VoicePermissionsBanner(QWidget *parent = nullptr);
    QPushButton *reviewButton() const { return m_review; }
    // Says what is missing: a permission or a microphone (running), or the
    // sound server itself.
    void showSoundServer(SoundServerState state);
    QString headline() const;
    QString caption() const;

signals:
    void reviewRequested();

private:
    QLabel *m_headline;
    QLabel *m_caption;
    QPushButton *m_review;
};
