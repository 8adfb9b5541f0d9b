#pragma once

#include <QWidget>

class QLabel;

// A centred symbol, title and optional description for content that cannot
// be shown ("Prompt not found", "Folder selected", "Preview unavailable").
class UnavailableContentView : public QWidget
{
    Q_OBJECT

public:
    UnavailableContentView(
        const QString &title, const QString &symbol, const QString &description, QWidget *parent = nullptr);

    void setDescription(const QString &description);
    QString titleText() const;
    QString descriptionText() const;

private:
    QLabel *m_title;
    QLabel *m_description;
};
