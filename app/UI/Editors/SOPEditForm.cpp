#include "UI/Editors/SOPEditForm.h"

#include "Documents/SOPEditorModel.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Editors/FittedPicture.h"
#include "UI/Editors/SOPEditorText.h"
#include "UI/Editors/SOPLineListField.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Input/WheelNeedsFocus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    return label;
}

void pushText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

void pushText(QPlainTextEdit *editor, const QString &text)
{
    if (editor->toPlainText() != text)
        editor->setPlainText(text);
}

} // namespace

SOPEditForm::SOPEditForm(SOPEditorModel *editor, QWidget *parent)
    : QScrollArea(parent)
    , m_editor(editor)
{
    setAccessibleName(QStringLiteral("SOP steps"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The form wraps and scales to the pane's width; it only ever scrolls down.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(20);
    layout->addWidget(buildDocumentFields());
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_emptyState = new QWidget(content);
    m_emptyState->setMinimumHeight(260);
    auto *emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->setAlignment(Qt::AlignCenter);
    auto *emptyIcon = new QLabel(m_emptyState);
    AccessibleKind::hideDecoration(emptyIcon);
    emptyIcon->setPixmap(SymbolIcon::icon(QStringLiteral("list.bullet.rectangle")).pixmap(40, 40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon);
    auto *emptyTitle = heading(QStringLiteral("No Step Selected"), m_emptyState);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    auto *emptyText
        = new QLabel(QStringLiteral("Select a step or add a manual step to continue editing."), m_emptyState);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyLayout->addWidget(emptyText);
    layout->addWidget(m_emptyState);

    layout->addWidget(buildStepFields());
    layout->addStretch(1);
    setWidget(content);
    WheelNeedsFocus::installOn(content);

    connect(m_editor, &SOPEditorModel::documentChanged, this, &SOPEditForm::refresh);
    connect(m_editor, &SOPEditorModel::selectedStepIDChanged, this, &SOPEditForm::refresh);
    refresh();
}

QWidget *SOPEditForm::buildDocumentFields()
{
    auto *section = new QWidget(this);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(heading(QStringLiteral("Document"), section));

    auto *titleRow = new QFormLayout();
    m_title = new QLineEdit(section);
    m_title->setPlaceholderText(QStringLiteral("SOP title"));
    m_title->setAccessibleName(QStringLiteral("SOP title"));
    titleRow->addRow(QStringLiteral("Title"), m_title);
    layout->addLayout(titleRow);
    connect(m_title, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_editor->setDocumentText(SOPDocumentTextField::title, text); });

    layout->addWidget(new QLabel(QStringLiteral("Purpose"), section));
    m_purpose = new QPlainTextEdit(section);
    m_purpose->setMinimumHeight(64);
    m_purpose->setAccessibleName(QStringLiteral("SOP purpose"));
    m_purpose->setTabChangesFocus(true);
    layout->addWidget(m_purpose);
    connect(m_purpose, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_pushing)
            m_editor->setDocumentText(SOPDocumentTextField::purpose, m_purpose->toPlainText());
    });

    const auto addList = [&](const QString &title, SOPDocumentListField field) {
        auto *list = new SOPLineListField(title, section);
        layout->addWidget(list);
        connect(list, &SOPLineListField::textEdited, this,
            [this, field](const QString &text) { m_editor->setDocumentLines(field, text); });
        return list;
    };
    m_prerequisites = addList(QStringLiteral("Prerequisites"), SOPDocumentListField::prerequisites);
    m_completionCriteria
        = addList(QStringLiteral("Completion Criteria"), SOPDocumentListField::completionCriteria);
    m_notes = addList(QStringLiteral("Document Notes"), SOPDocumentListField::notes);
    return section;
}

QWidget *SOPEditForm::buildStepFields()
{
    m_stepSection = new QWidget(this);
    auto *layout = new QVBoxLayout(m_stepSection);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout();
    header->addWidget(heading(QStringLiteral("Selected Step"), m_stepSection));
    header->addStretch(1);
    m_included = new QCheckBox(QStringLiteral("Included"), m_stepSection);
    m_included->setAccessibleName(QStringLiteral("Include selected step in SOP"));
    header->addWidget(m_included);
    layout->addLayout(header);
    connect(
        m_included, &QCheckBox::clicked, this, [this](bool on) { m_editor->setSelectedStepIncluded(on); });

    auto *typeRow = new QFormLayout();
    m_type = new QComboBox(m_stepSection);
    m_type->setMaximumWidth(220);
    m_type->setAccessibleName(QStringLiteral("Selected step type"));
    for (SOPStepType type : allSOPStepTypes)
        m_type->addItem(SymbolIcon::icon(SOPEditorText::typeSymbol(type)), SOPEditorText::typeName(type),
            static_cast<int>(type));
    typeRow->addRow(QStringLiteral("Type"), m_type);
    layout->addLayout(typeRow);
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_editor->setSelectedStepType(static_cast<SOPStepType>(m_type->itemData(index).toInt()));
    });

    layout->addWidget(new QLabel(QStringLiteral("Instruction"), m_stepSection));
    m_instruction = new QLineEdit(m_stepSection);
    m_instruction->setPlaceholderText(QStringLiteral("What should the reader do?"));
    m_instruction->setAccessibleName(QStringLiteral("Selected step instruction"));
    layout->addWidget(m_instruction);
    connect(m_instruction, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_editor->setSelectedStepInstruction(text); });

    layout->addWidget(new QLabel(QStringLiteral("Details"), m_stepSection));
    m_details = new QPlainTextEdit(m_stepSection);
    m_details->setMinimumHeight(90);
    m_details->setAccessibleName(QStringLiteral("Selected step details"));
    m_details->setTabChangesFocus(true);
    layout->addWidget(m_details);
    connect(m_details, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_pushing)
            m_editor->setSelectedDetails(m_details->toPlainText());
    });

    m_evidence = new QWidget(m_stepSection);
    m_evidenceLayout = new QVBoxLayout(m_evidence);
    m_evidenceLayout->setContentsMargins(0, 0, 0, 0);
    m_evidenceLayout->setSpacing(10);
    layout->addWidget(m_evidence);
    return m_stepSection;
}

void SOPEditForm::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_stale)
        refresh();
}

void SOPEditForm::refresh()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_pushing = true;
    pushText(m_title, m_editor->documentText(SOPDocumentTextField::title));
    pushText(m_purpose, m_editor->documentText(SOPDocumentTextField::purpose));
    m_prerequisites->setText(m_editor->documentLines(SOPDocumentListField::prerequisites));
    m_completionCriteria->setText(m_editor->documentLines(SOPDocumentListField::completionCriteria));
    m_notes->setText(m_editor->documentLines(SOPDocumentListField::notes));

    const std::optional<SOPStep> step = m_editor->selectedStep();
    m_emptyState->setVisible(!step);
    m_stepSection->setVisible(step.has_value());
    if (step) {
        if (m_included->isChecked() != step->included)
            m_included->setChecked(step->included);
        const int typeIndex = m_type->findData(static_cast<int>(step->type));
        if (m_type->currentIndex() != typeIndex)
            m_type->setCurrentIndex(typeIndex);
        pushText(m_instruction, step->instruction);
        pushText(m_details, m_editor->selectedDetails());
    }
    m_pushing = false;
    refreshEvidence();
}

void SOPEditForm::refreshEvidence()
{
    // The evidence shows neither the instruction nor the details: typing there
    // leaves it as it is, rather than reading the screenshot again on every key.
    std::optional<SOPStep> shown = m_editor->selectedStep();
    if (shown) {
        shown->instruction.clear();
        shown->details.reset();
    }
    if (m_evidenceShown && *m_evidenceShown == shown)
        return;
    m_evidenceShown = shown;
    while (QLayoutItem *item = m_evidenceLayout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    const std::optional<SOPStep> step = m_editor->selectedStep();
    if (!step)
        return;
    m_evidenceLayout->addWidget(heading(QStringLiteral("Source Evidence"), m_evidence));

    auto *grid = new QWidget(m_evidence);
    grid->setObjectName(QStringLiteral("evidenceGrid"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(14);
    gridLayout->setVerticalSpacing(7);
    int row = 0;
    const auto addRow = [&](const QString &label, const QString &value) {
        auto *name = caption(label, grid);
        name->setForegroundRole(QPalette::PlaceholderText);
        name->setObjectName(QStringLiteral("evidenceLabel"));
        auto *text = caption(value, grid);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(QStringLiteral("evidenceValue"));
        // A long window title or address wraps, and one without spaces is cut, rather than widening the form.
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setToolTip(value);
        gridLayout->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        gridLayout->addWidget(text, row, 1, Qt::AlignTop);
        ++row;
    };
    addRow(QStringLiteral("Source"), SOPEditorText::sourceLabel(step->source.kind));
    if (step->timecode)
        addRow(QStringLiteral("Timecode"), SOPEditorText::formatSOPTimecode(*step->timecode));
    if (const auto app = SOPEditorText::nonEmpty(step->app))
        addRow(QStringLiteral("App"), *app);
    if (const auto window = SOPEditorText::nonEmpty(step->window))
        addRow(QStringLiteral("Window"), *window);
    if (const auto url = SOPEditorText::nonEmpty(step->url))
        addRow(QStringLiteral("URL"), *url);
    gridLayout->setColumnStretch(1, 1);
    m_evidenceLayout->addWidget(grid);

    const QImage image = SOPEditorText::screenshotImage(*step, m_editor->session());
    if (!image.isNull()) {
        auto *picture = new FittedPicture(image, 300, m_evidence);
        picture->setObjectName(QStringLiteral("screenshot"));
        picture->setAccessibleName(QStringLiteral("Screenshot evidence for selected step"));
        m_evidenceLayout->addWidget(picture);
    } else {
        auto *placeholder = caption(QStringLiteral("No screenshot evidence"), m_evidence);
        placeholder->setObjectName(QStringLiteral("screenshotPlaceholder"));
        placeholder->setForegroundRole(QPalette::PlaceholderText);
        m_evidenceLayout->addWidget(placeholder);
    }

    if (const auto narration = SOPEditorText::nonEmpty(step->narration)) {
        auto *box = new QFrame(m_evidence);
        box->setObjectName(QStringLiteral("narrationBox"));
        box->setFrameShape(QFrame::StyledPanel);
        box->setAutoFillBackground(true);
        box->setBackgroundRole(QPalette::AlternateBase);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 10, 10, 10);
        boxLayout->setSpacing(4);
        auto *title = new QHBoxLayout();
        auto *icon = new QLabel(box);
        AccessibleKind::hideDecoration(icon);
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("waveform")).pixmap(14, 14));
        title->addWidget(icon);
        title->addWidget(heading(QStringLiteral("Narration"), box));
        title->addStretch(1);
        boxLayout->addLayout(title);
        auto *text = new QLabel(*narration, box);
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(QStringLiteral("narrationText"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setForegroundRole(QPalette::PlaceholderText);
        boxLayout->addWidget(text);
        m_evidenceLayout->addWidget(box);
    }
}

void SOPEditForm::revealSelectedStep(bool focusInstruction)
{
    // In preview mode the form is out of view and takes nothing.
    if (!isVisible() || m_stepSection->isHidden())
        return;
    scrollTo(m_stepSection);
    if (focusInstruction)
        m_instruction->setFocus(Qt::OtherFocusReason);
}

void SOPEditForm::revealDocumentFields()
{
    if (!isVisible())
        return;
    verticalScrollBar()->setValue(0);
    m_title->setFocus(Qt::OtherFocusReason);
}

void SOPEditForm::scrollTo(QWidget *section)
{
    const QPointer<QWidget> target(section);
    const auto scroll = [this, target] {
        if (!target || target->isHidden())
            return;
        widget()->layout()->activate();
        const int margin = widget()->layout()->contentsMargins().top();
        verticalScrollBar()->setValue(target->mapTo(widget(), QPoint(0, 0)).y() - margin);
    };
    scroll();
    // The new step's evidence settles the pane's height one turn of the event loop later.
    QTimer::singleShot(0, this, scroll);
}

QList<QPair<QString, QString>> SOPEditForm::evidenceRows() const
{
    QList<QPair<QString, QString>> rows;
    const auto *grid = m_evidence->findChild<QWidget *>(QStringLiteral("evidenceGrid"));
    if (!grid)
        return rows;
    const auto *layout = static_cast<const QGridLayout *>(grid->layout());
    for (int row = 0; row < layout->rowCount(); ++row) {
        const QLayoutItem *label = layout->itemAtPosition(row, 0);
        const QLayoutItem *value = layout->itemAtPosition(row, 1);
        if (label && value)
            rows.append({ static_cast<QLabel *>(label->widget())->text(),
                static_cast<QLabel *>(value->widget())->text() });
    }
    return rows;
}

bool SOPEditForm::showsScreenshot() const
{
    return m_evidence->findChild<FittedPicture *>(QStringLiteral("screenshot")) != nullptr;
}

QString SOPEditForm::narrationText() const
{
    const auto *text = m_evidence->findChild<QLabel *>(QStringLiteral("narrationText"));
    return text ? text->text() : QString();
}
