#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QWidget;

// What the review brief screen asks of the user and of the desktop: the
// rename sheet, the delete confirmation, opening and revealing files and
// following links. The standard one shows modal Qt dialogs; tests script it.
class FeedbackDetailPresenter
{
public:
    virtual ~FeedbackDetailPresenter() = default;

    // "Rename Review Brief"; the text as typed, or none when cancelled.
    virtual std::optional<QString> askName(QWidget *parent, const QString &initial) = 0;
    // "Delete <name>?"; true for "Delete Review Brief".
    virtual bool confirmDelete(QWidget *parent, const QString &displayName) = 0;
    // "request.md Changed on Disk"; true for "Replace request.md".
    virtual bool confirmOverwrite(QWidget *parent, const QString &path) = 0;
    virtual void openFile(const QString &path) = 0;
    virtual void revealInFiles(const QString &path) = 0;
    // Only http, https and mailto links reach this.
    virtual void openLink(const QUrl &url) = 0;

    static std::shared_ptr<FeedbackDetailPresenter> standard();
};
