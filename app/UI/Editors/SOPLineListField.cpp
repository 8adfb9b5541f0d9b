#include "UI/Editors/SOPLineListField.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

SOPLineListField::SOPLineListField(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_editor(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto *heading = new QLabel(title, this);
    layout->addWidget(heading);
    m_editor->setMinimumHeight(58);
    m_editor->setAccessibleName(title + QStringLiteral(", one item per line"));
    m_editor->setTabChangesFocus(true);
    layout->addWidget(m_editor);
    auto *hint = new QLabel(QStringLiteral("One item per line"), this);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_pushing)
            emit textEdited(m_editor->toPlainText());
    });
}

void SOPLineListField::setText(const QString &text)
{
    if (m_editor->toPlainText() == text)
        return;
    m_pushing = true;
    m_editor->setPlainText(text);
    m_pushing = false;
}

QString SOPLineListField::text() const
{
    return m_editor->toPlainText();
}
