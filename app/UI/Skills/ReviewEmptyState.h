#pragma once

#include <QWidget>

class QLabel;

// A centred symbol, title and optional description, filling its pane.
class ReviewEmptyState : public QWidget
{
    Q_OBJECT

public:
    ReviewEmptyState(const QString &symbolName, const QString &title, const QString &description = {},
        QWidget *parent = nullptr);

    void setDescription(const QString &description);
    QString title() const;
    QString description() const;

private:
    QLabel *m_title;
    QLabel *m_description;
};
