#pragma once

#include "UI/Access/BoundedText.h"
#include "UI/Access/RangeQuestions.h"

#include <QAccessibleWidget>
#include <QTextLayout>

#include <memory>

class QAbstractSpinBox;
class QLineEdit;

// The text of a one-line field as a reader reads and edits it: Qt's own
// answers, save the boundaries and attribute runs, which BoundedText gives
// (Qt's froze the application when asked for the word at the end of the
// field, and its empty attribute runs made Orca read "Untitled Skill" as
// "Untitled Skil"). A field that hides what is typed (a password) gives no
// text, as in Qt.
class LineEditText : public BoundedTextInterface, public QAccessibleEditableTextInterface
{
public:
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

protected:
    // The field read; never null while the interface is valid.
    virtual QLineEdit *field() const = 0;

    QString unitText() const override;
    int unitCursor() const override;
    void setUnitCursor(int position) override;
    int unitSelectionCount() const override;
    void unitSelection(int selectionIndex, int *startOffset, int *endOffset) const override;
    void setUnitSelection(int selectionIndex, int startOffset, int endOffset) override;
    void removeUnitSelection(int selectionIndex) override;
    QRect unitCharacterRect(int start, int end) const override;
    QRect unitRangeRect(int start, int end) const override;
    int unitOffsetAtPoint(const QPoint &point) const override;
    void unitScrollTo(int startIndex, int endIndex) override;
    qint64 textVersion() const override;

private:
    // The field's text laid out as it draws it, kept while the text, font
    // and direction stay: a reader asks each character's place in turn, and
    // laying out a long text for each was a wait that grew with its square.
    const QTextLayout &shownLayout() const;
    struct Shown
    {
        std::shared_ptr<const Read> text;
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        std::shared_ptr<QTextLayout> layout;
        // Where its characters may be drawn out of their order.
        std::vector<RangeQuestions::Stretch> unordered;
    };
    mutable Shown m_shown;
};

// A one-line field in place of Qt's own interface: the same role, states,
// name and editing, its text read as LineEditText does.
class LineEditAccessible final : public QAccessibleWidget, public LineEditText
{
public:
    explicit LineEditAccessible(QLineEdit *field);

    // Makes every one-line field, spin box and text editor exposed from now
    // on use these interfaces and TextEditAccessible (the field inside a
    // spin box stays unexposed, read through the spin box, as Qt leaves it).
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QAccessible::State state() const override;
    using LineEditText::text;

protected:
    QLineEdit *field() const override;
};

// A spin box in place of Qt's own (which reads its text through Qt's
// one-line field interface): a spin box with its value, and its field's
// text read as LineEditText does.
class SpinBoxAccessible final : public QAccessibleWidget,
                                public LineEditText,
                                public QAccessibleValueInterface
{
public:
    explicit SpinBoxAccessible(QAbstractSpinBox *box);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    using LineEditText::text;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

protected:
    QLineEdit *field() const override;

private:
    QAbstractSpinBox *box() const;
};
