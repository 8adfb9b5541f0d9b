#pragma once

#include "Documents/SOPStep.h"

#include <QScrollArea>

#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class SOPEditorModel;
class SOPLineListField;

// The right-hand pane of the SOP editor in edit mode: the document's fields
// and the selected step's fields, and the step's capture evidence read-only.
// It keeps no copy of its own: every edit goes to the model, and every
// change of the model is pushed back into a control only when the control
// shows something else, so the cursor stays where the user types.
class SOPEditForm : public QScrollArea
{
    Q_OBJECT

public:
    explicit SOPEditForm(SOPEditorModel *editor, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *purposeEditor() const { return m_purpose; }
    SOPLineListField *prerequisitesField() const { return m_prerequisites; }
    SOPLineListField *completionCriteriaField() const { return m_completionCriteria; }
    SOPLineListField *notesField() const { return m_notes; }
    QWidget *emptyState() const { return m_emptyState; }
    QWidget *stepSection() const { return m_stepSection; }
    QCheckBox *includedToggle() const { return m_included; }
    QComboBox *typePicker() const { return m_type; }
    QLineEdit *instructionField() const { return m_instruction; }
    QPlainTextEdit *detailsEditor() const { return m_details; }
    // The shown evidence rows as label and value, in order.
    QList<QPair<QString, QString>> evidenceRows() const;
    // Whether the screenshot (true) or its placeholder (false) is shown.
    bool showsScreenshot() const;
    // The narration box's text; empty when the box is left out.
    QString narrationText() const;

    // Scrolls the selected step's section to the top of the pane (as far as the
    // pane scrolls); with `focusInstruction` the cursor goes into Instruction.
    void revealSelectedStep(bool focusInstruction);
    // Scrolls back to the document's fields, the cursor in Title.
    void revealDocumentFields();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildDocumentFields();
    QWidget *buildStepFields();
    void refresh();
    void refreshEvidence();
    void scrollTo(QWidget *section);

    SOPEditorModel *m_editor;
    QLineEdit *m_title;
    QPlainTextEdit *m_purpose;
    SOPLineListField *m_prerequisites;
    SOPLineListField *m_completionCriteria;
    SOPLineListField *m_notes;
    QWidget *m_emptyState;
    QWidget *m_stepSection;
    QCheckBox *m_included;
    QComboBox *m_type;
    QLineEdit *m_instruction;
    QPlainTextEdit *m_details;
    QWidget *m_evidence;
    QVBoxLayout *m_evidenceLayout;
    // The step whose evidence is on show, its text left out; none before the first.
    std::optional<std::optional<SOPStep>> m_evidenceShown;
    bool m_pushing = false;
    // Changes while hidden are pushed when the form comes back.
    bool m_stale = false;
};
