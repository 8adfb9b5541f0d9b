#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// A list edited as lines of text: the title, a multi-line editor and the
// hint "One item per line". It knows nothing of lists; the model splits.
class SOPLineListField : public QWidget
{
    Q_OBJECT

public:
    explicit SOPLineListField(const QString &title, QWidget *parent = nullptr);

    // Replaces the editor's text only when it differs, so the cursor stays put while typing.
    void setText(const QString &text);
    QString text() const;
    QPlainTextEdit *editor() const { return m_editor; }

signals:
    // Only for changes the user makes.
    void textEdited(const QString &text);

private:
    QPlainTextEdit *m_editor;
    bool m_pushing = false;
};
