#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

// A "New …" button that makes the thing at once (New Skill, New Prompt)
// says what it made and puts the keys on the new one's first field, its
// name: otherwise a screen reader hears nothing, and the person does not
// know that something was made nor where they are. A walk over the screens
// Ctrl+1…4 open presses every such button it finds by keys; those that open a
// sheet first are closed again and left to the sheet tests.
namespace {

using namespace tandrel::test;

class NoSilentOutcomeOfANewEntryX11Test : public ActiveShellTest
{
};

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(NoSilentOutcomeOfANewEntryX11Test, WhatANewButtonMadeIsHeardWithTheKeysOnItsName)
{
    saveRefundHelperSkill();
    PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Review\n"), std::nullopt, std::nullopt);
    app.browser->library()->reload();

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:focused"), QStringLiteral("object:state-changed:showing") }));
    QStringList made;
    QStringList wrong;
    QSet<QString> pressed;
    for (int digit = 1; digit <= 4; ++digit) {
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        QWidget *screen = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                screen = app.browser->detail()->currentScreen();
                QWidget *focus = QApplication::focusWidget();
                return screen && screen->isVisible() && focus && screen->isAncestorOf(focus);
            },
            10000));
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton *button : screen->findChildren<QAbstractButton *>()) {
            const QString text = QString(button->text()).remove(QLatin1Char('&'));
            if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)
                && text.startsWith(QStringLiteral("New ")) && !pressed.contains(text))
                buttons << button;
        }
        for (const QPointer<QAbstractButton> &button : std::as_const(buttons)) {
            if (!button || !button->isVisible())
                continue;
            const QString text = QString(button->text()).remove(QLatin1Char('&'));
            pressed.insert(text);
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return button && button->hasFocus(); }, 10000));
            ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
            ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
            // Either a sheet asks for a name first (closed again, left to the
            // sheet tests), or the new one is made and the keys are on a
            // named field, its name: one of the two comes, or it is a fault.
            QPointer<QWidget> sheet;
            QLineEdit *field = nullptr;
            const bool answered = waitUntil(
                [&] {
                    sheet = QApplication::activeWindow();
                    if (sheet && sheet != app.window)
                        return true;
                    sheet.clear();
                    field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                    return field && field->isVisible() && !accessibleName(field).isEmpty()
                        && app.window->isActiveWindow();
                },
                10000);
            if (!answered) {
                QWidget *focus = QApplication::focusWidget();
                wrong << text + QStringLiteral(": no sheet came and the keys are on ")
                        + (focus ? QString::fromLatin1(focus->metaObject()->className())
                                    + QStringLiteral(" '") + accessibleName(focus) + QLatin1Char('\'')
                                 : QStringLiteral("nothing"));
                continue;
            }
            if (sheet) {
                ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
                ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 10000));
                continue;
            }
            const QString name = accessibleName(field);
            const auto heard = [&](const QString &role, const QString &start) {
                const QList<AccessibleEvent> events = listener.events();
                return std::any_of(events.begin(), events.end(), [&](const AccessibleEvent &event) {
                    return event.detail1 == 1 && (role.isEmpty() || event.role == role)
                        && event.name.startsWith(start);
                });
            };
            if (!waitUntil(
                    [&] { return heard(QStringLiteral("notification"), QStringLiteral("Created ")); }, 12000))
                wrong << text + QStringLiteral(": what it made was never said");
            if (!heard(QString(), name))
                wrong << text + QStringLiteral(": the reader never heard the keys on ") + name;
            made << text + QStringLiteral(" → ") + name;
        }
    }
    // New Skill and New Prompt at least.
    EXPECT_GE(made.size(), 2) << made.join('\n').toStdString() << "\n" << wrong.join('\n').toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nmade:\n"
                                 << made.join('\n').toStdString() << "\n"
                                 << listener.describe().toStdString();
}

} // namespace
