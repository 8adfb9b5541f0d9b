#pragma once

#include <QWidget>

class QPushButton;

// Shown above the library while microphone or speech is missing: capture
// works, narration needs these two.
class VoicePermissionsBanner : public QWidget
{
    Q_OBJECT

public:
    explicit VoicePermissionsBanner(QWidget *parent = nullptr);
    QPushButton *reviewButton() const { return m_review; }

signals:
    void reviewRequested();

private:
    QPushButton *m_review;
};
