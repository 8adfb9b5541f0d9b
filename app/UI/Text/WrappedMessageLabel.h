#pragma once

#include <QLabel>

// A status or error line that wraps within the width its pane gives it and
// never asks for more: a long path breaks after its slashes where it must. The
// whole message is its tooltip, so nothing said is lost where it is squeezed.
class WrappedMessageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappedMessageLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

    // With places to break after each '/', '\\', '_' and '-' of a long run.
    static QString breakable(const QString &text);

private:
    QString m_fullText;
};
