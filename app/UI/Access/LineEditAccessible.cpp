#include "UI/Access/LineEditAccessible.h"

#include "UI/Access/TextEditAccessible.h"

#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHashFunctions>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QTextLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace {

QAccessibleInterface *lineEditFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QSpinBox") || className == QLatin1String("QDoubleSpinBox")) {
        auto *box = qobject_cast<QAbstractSpinBox *>(object);
        return box && box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly)
            ? new SpinBoxAccessible(box)
            : nullptr;
    }
    // A browser reads as text shown, as Qt has it; an editor as text to edit.
    if (className == QLatin1String("QTextBrowser") && TextEditAccessible::reads(object))
        return new TextEditAccessible(static_cast<QWidget *>(object), QAccessible::StaticText);
    if ((className == QLatin1String("QPlainTextEdit") || className == QLatin1String("QTextEdit"))
        && TextEditAccessible::reads(object))
        return new TextEditAccessible(static_cast<QWidget *>(object), QAccessible::EditableText);
    if (className != QLatin1String("QLineEdit"))
        return nullptr;
    auto *field = qobject_cast<QLineEdit *>(object);
    // A spin box's field is read through the spin box, never on its own.
    if (!field || field->objectName() == QLatin1String("qt_spinbox_lineedit"))
        return nullptr;
    return new LineEditAccessible(field);
}

} // namespace

LineEditAccessible::LineEditAccessible(QLineEdit *field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

void LineEditAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(lineEditFactory);
        BoundedTextInterface::convertEvents();
        return true;
    }();
    Q_UNUSED(installed);
}

QLineEdit *LineEditAccessible::field() const
{
    return static_cast<QLineEdit *>(widget());
}

QString LineEditText::unitText() const
{
    return field()->echoMode() == QLineEdit::Normal ? field()->text() : QString();
}

void *LineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString LineEditAccessible::text(QAccessible::Text kind) const
{
    QString said;
    if (kind == QAccessible::Value) {
        if (field()->echoMode() == QLineEdit::Normal)
            said = field()->text();
        else if (field()->echoMode() != QLineEdit::NoEcho)
            said = QString(field()->text().size(),
                QChar(field()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field())));
    }
    if (said.isEmpty())
        said = QAccessibleWidget::text(kind);
    if (said.isEmpty() && kind == QAccessible::Description)
        said = field()->placeholderText();
    return said;
}

void LineEditAccessible::setText(QAccessible::Text kind, const QString &text)
{
    if (kind != QAccessible::Value) {
        QAccessibleWidget::setText(kind, text);
        return;
    }
    if (field()->isReadOnly())
        return;
    QString given = text;
    if (const QValidator *validator = field()->validator()) {
        int position = 0;
        if (validator->validate(given, position) != QValidator::Acceptable)
            return;
    }
    field()->setText(given);
}

QAccessible::State LineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (field()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (field()->echoMode() != QLineEdit::Normal)
        state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

void LineEditText::unitSelection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !field()->hasSelectedText())
        return;
    *startOffset = field()->selectionStart();
    *endOffset = field()->selectionEnd();
}

int LineEditText::unitSelectionCount() const
{
    return field()->hasSelectedText() ? 1 : 0;
}

void LineEditText::removeUnitSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->deselect();
}

void LineEditText::setUnitSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        field()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditText::unitCursor() const
{
    return field()->cursorPosition();
}

void LineEditText::setUnitCursor(int position)
{
    field()->setCursorPosition(position);
}

qint64 LineEditText::textVersion() const
{
    // The field's text is shared with the copy read and kept: any change
    // to it makes a new one elsewhere, so where it lies tells whether it
    // changed, without reading it (a field's every question read its whole
    // text again).
    const QString now = unitText();
    const size_t version = qHashMulti(0, quintptr(now.constData()), now.size());
    return qint64(version & 0x7fffffffffffffffULL);
}

const QTextLayout &LineEditText::shownLayout() const
{
    const std::shared_ptr<const Read> text = read();
    const QFont font = field()->font();
    const Qt::LayoutDirection direction = field()->layoutDirection();
    if (m_shown.layout && m_shown.font == font && m_shown.direction == direction
        && (m_shown.text == text || m_shown.text->all == text->all)) {
        // The same text set again (a copy) is laid out the same.
        m_shown.text = text;
        return *m_shown.layout;
    }
    // Laid out as the field lays out what it shows: control characters and
    // line breaks drawn as spaces, in the field's direction, so a right-to-left
    // word or a pasted line feed is placed where it is drawn.
    QString shown = text->all;
    for (QChar &c : shown) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
            c = QLatin1Char(' ');
    }
    // Read once for its layout and once for its directions.
    BoundedText::countRead(2 * shown.size());
    std::vector<RangeQuestions::Stretch> unordered = direction == Qt::LeftToRight
        ? RangeQuestions::unordered(shown)
        : std::vector<RangeQuestions::Stretch> { { 0, int(shown.size()) } };
    auto layout = std::make_shared<QTextLayout>(shown, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    m_shown = { text, font, direction, layout, std::move(unordered) };
    return *m_shown.layout;
}

QRect LineEditText::unitCharacterRect(int start, int end) const
{
    const QTextLine line = shownLayout().lineAt(0);
    if (!line.isValid())
        return {};
    // Measured from the caret, whose place the field tells (it knows how far
    // a long text is scrolled). It tells it 5 pixels left of where it draws
    // it (a wide rectangle around the line).
    const QRect caret = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const qreal origin = caret.x() + 5 - line.cursorToX(field()->cursorPosition());
    const qreal from = line.cursorToX(start);
    const qreal to = line.cursorToX(end);
    const int left = qRound(origin + std::min(from, to));
    const int width = qRound(origin + std::max(from, to)) - left;
    if (width <= 0)
        return {};
    const QFontMetrics metrics(field()->font());
    const QRect cell(left, caret.y(), width, caret.height() > 0 ? caret.height() : metrics.height());
    return QRect(field()->mapToGlobal(cell.topLeft()), cell.size());
}

QRect LineEditText::unitRangeRect(int start, int end) const
{
    const QTextLine line = shownLayout().lineAt(0);
    const QString &all = m_shown.text->all;
    start = std::max(0, start);
    end = std::min(end, int(all.size()));
    if (start >= end || !line.isValid())
        return {};
    RangeQuestions::Places places;
    places.character = [&](int at) {
        return unitCharacterRect(at, at + (all.at(at).isHighSurrogate() && at + 1 < all.size() ? 2 : 1));
    };
    places.between = [&](int from, int to) { return unitCharacterRect(from, to); };
    places.whole = [&] {
        // Every caret place of the line lies within its drawn text, from
        // its left to its right end.
        const QRect caret = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const qreal origin = caret.x() + 5 - line.cursorToX(field()->cursorPosition());
        const QRectF drawn = line.naturalTextRect();
        const int left = int(std::floor(origin + drawn.left()));
        const int right = int(std::ceil(origin + drawn.right()));
        const int height = caret.height() > 0 ? caret.height() : QFontMetrics(field()->font()).height();
        return QRect(field()->mapToGlobal(QPoint(left, caret.y())), QSize(right - left + 1, height));
    };
    const qint64 readLimit = BoundedText::unitsRead() + RangeQuestions::rangeBudget;
    return RangeQuestions::unitedByDirection(all, start, end, m_shown.unordered, places, readLimit);
}

int LineEditText::unitOffsetAtPoint(const QPoint &point) const
{
    const QString all = unitText();
    const int near = field()->cursorPositionAt(field()->mapFromGlobal(point));
    // The caret place nearest the point is on either side of the character
    // drawn there: the one whose place holds the point.
    for (int start = std::max(0, near - 2); start <= near + 1 && start < all.size(); ++start) {
        if (all.at(start).isLowSurrogate())
            continue;
        const int end = start + (all.at(start).isHighSurrogate() && start + 1 < all.size() ? 2 : 1);
        if (unitCharacterRect(start, end).contains(point))
            return start;
    }
    return near;
}

void LineEditText::unitScrollTo(int startIndex, int endIndex)
{
    field()->setCursorPosition(endIndex);
    field()->setCursorPosition(startIndex);
}

void LineEditText::deleteText(int startOffset, int endOffset)
{
    if (field()->isReadOnly())
        return;
    const QString all = field()->text();
    const int start = std::clamp(unitsOf(all, startOffset), 0, int(all.size()));
    const int end = std::clamp(unitsOf(all, endOffset), start, int(all.size()));
    field()->setText(QString(all).remove(start, end - start));
}

void LineEditText::insertText(int offset, const QString &text)
{
    if (field()->isReadOnly())
        return;
    const QString all = field()->text();
    field()->setText(QString(all).insert(std::clamp(unitsOf(all, offset), 0, int(all.size())), text));
}

void LineEditText::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (field()->isReadOnly())
        return;
    const QString all = field()->text();
    const int start = std::clamp(unitsOf(all, startOffset), 0, int(all.size()));
    const int end = std::clamp(unitsOf(all, endOffset), start, int(all.size()));
    field()->setText(QString(all).replace(start, end - start, text));
}

SpinBoxAccessible::SpinBoxAccessible(QAbstractSpinBox *box)
    : QAccessibleWidget(box, QAccessible::SpinBox)
{
    addControllingSignal(QStringLiteral("valueChanged(int)"));
    addControllingSignal(QStringLiteral("valueChanged(double)"));
}

QAbstractSpinBox *SpinBoxAccessible::box() const
{
    return static_cast<QAbstractSpinBox *>(widget());
}

QLineEdit *SpinBoxAccessible::field() const
{
    return box()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

void *SpinBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString SpinBoxAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return box()->text();
    return QAccessibleWidget::text(kind);
}

QVariant SpinBoxAccessible::currentValue() const
{
    if (auto *whole = qobject_cast<QSpinBox *>(box()))
        return whole->value();
    if (auto *decimal = qobject_cast<QDoubleSpinBox *>(box()))
        return decimal->value();
    return {};
}

void SpinBoxAccessible::setCurrentValue(const QVariant &value)
{
    if (auto *whole = qobject_cast<QSpinBox *>(box()))
        whole->setValue(value.toInt());
    else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(box()))
        decimal->setValue(value.toDouble());
}

QVariant SpinBoxAccessible::maximumValue() const
{
    if (auto *whole = qobject_cast<QSpinBox *>(box()))
        return whole->maximum();
    if (auto *decimal = qobject_cast<QDoubleSpinBox *>(box()))
        return decimal->maximum();
    return {};
}

QVariant SpinBoxAccessible::minimumValue() const
{
    if (auto *whole = qobject_cast<QSpinBox *>(box()))
        return whole->minimum();
    if (auto *decimal = qobject_cast<QDoubleSpinBox *>(box()))
        return decimal->minimum();
    return {};
}

QVariant SpinBoxAccessible::minimumStepSize() const
{
    if (auto *whole = qobject_cast<QSpinBox *>(box()))
        return whole->singleStep();
    if (auto *decimal = qobject_cast<QDoubleSpinBox *>(box()))
        return decimal->singleStep();
    return {};
}
