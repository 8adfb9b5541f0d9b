#pragma once

#include "UI/Access/BoundedText.h"

#include <QAccessibleWidget>

class TerminalEmulatorWidget;

// The terminal as a screen reader reads it: a terminal with a name and its
// screen as text, as told so far, line by line, with the caret told. Qt would
// otherwise expose a bare filler whose output nobody can read. Lines, words
// and attribute runs are answered as BoundedText does.
class TerminalAccessible final : public QAccessibleWidget, public BoundedTextInterface
{
public:
    explicit TerminalAccessible(TerminalEmulatorWidget *terminal);

    // Makes every terminal widget exposed from now on use this interface.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    // The terminal tells its changes' places in characters itself.
    bool changesToldInCharacters() const override { return true; }

protected:
    QString unitText() const override;
    int unitCursor() const override;
    QRect unitCharacterRect(int start, int end) const override;
    int unitOffsetAtPoint(const QPoint &point) const override;
    std::vector<int> unitLineStarts(const QString &all) const override;
    qint64 textVersion() const override;

private:
    TerminalEmulatorWidget *terminal() const;
};
