#include "Support/Capture/WaitUntil.h"
#include "Documents/SOPEditorModel.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Editors/SOPEditorText.h"
#include "UI/Editors/SOPLineListField.h"
#include "UI/Editors/SOPPreview.h"
#include "UI/Editors/SOPPreviewStep.h"
#include "UI/Editors/SOPStepList.h"
#include "UI/Editors/SOPStepRow.h"

#include "Documents/SOPEditorTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tandrel::test::SOPEditorSession;

namespace {

class SOPEditorGuiTest : public ::testing::Test
{
protected:
    std::unique_ptr<SOPEditorModel> makeModel()
    {
        return std::make_unique<SOPEditorModel>(fixture.session(), fixture.store(), fixture.access());
    }

    SOPEditorSession fixture;
};

QAction *actionTitled(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

TEST(SOPEditorTextGuiTest, TimecodesRoundAndClamp)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, const char *> cases[] = {
        { 0, "0:00" },
        { 5.4, "0:05" },
        { 59.5, "1:00" },
        { 65, "1:05" },
        { 3599.4, "59:59" },
        { 3600, "60:00" },
        { 3725, "62:05" },
        { 2.5, "0:03" },
        { -3, "0:00" },
        { -0.4, "0:00" },
        { -2.5, "0:00" },
        // Not finite or past the 64-bit range: clamped, never undefined.
        { std::nan(""), "0:00" },
        { -infinity, "0:00" },
        { -1e300, "0:00" },
        { infinity, "153722867280912913:04" },
        { 1e300, "153722867280912913:04" },
        { 9.3e18, "153722867280912913:04" },
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(SOPEditorText::formatSOPTimecode(seconds), QString::fromLatin1(expected)) << seconds;
}

TEST_F(SOPEditorGuiTest, TheFormPushesModelValuesOnlyWhenTheyDiffer)
{
    auto model = makeModel();
    SOPEditForm form(model.get());
    form.show();
    QLineEdit *title = form.titleField();
    EXPECT_EQ(title->text(), QStringLiteral("Refund an order"));

    // Typing in the middle: the model takes each keystroke and the cursor stays where the user types.
    title->setFocus();
    title->setCursorPosition(6);
    QTest::keyClicks(title, QStringLiteral("ABC"));
    EXPECT_EQ(model->document()->title, QStringLiteral("RefundABC an order"));
    EXPECT_EQ(title->cursorPosition(), 9);
    EXPECT_TRUE(model->hasScheduledSave());

    QPlainTextEdit *purpose = form.purposeEditor();
    QTextCursor cursor = purpose->textCursor();
    cursor.setPosition(4);
    purpose->setTextCursor(cursor);
    purpose->setFocus();
    QTest::keyClicks(purpose, QStringLiteral("xy"));
    EXPECT_EQ(model->document()->purpose, QStringLiteral("Givexy a customer their money back."));
    EXPECT_EQ(purpose->textCursor().position(), 6);

    // A change from elsewhere reaches the controls.
    model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Other"));
    EXPECT_EQ(title->text(), QStringLiteral("Other"));
    model->setDocumentLines(SOPDocumentListField::notes, QStringLiteral("one\ntwo"));
    EXPECT_EQ(form.notesField()->text(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(form.prerequisitesField()->editor()->accessibleName(),
        QStringLiteral("Prerequisites, one item per line"));
    EXPECT_EQ(
        form.notesField()->editor()->accessibleName(), QStringLiteral("Document Notes, one item per line"));
}

TEST_F(SOPEditorGuiTest, TheStepSectionFollowsTheSelection)
{
    SOPDocument document = SOPEditorSession::fiveSteps();
    document.steps[1].app = QStringLiteral("  Firefox  ");
    document.steps[1].window = QStringLiteral("   ");
    document.steps[1].narration = QStringLiteral("  Now open the order. ");
    document.steps[1].timecode = 0;
    SOPDocBuilder::save(document, fixture.session());
    auto model = makeModel();
    SOPEditForm form(model.get());
    form.show();

    model->selectStep(std::nullopt);
    EXPECT_TRUE(form.emptyState()->isVisible());
    EXPECT_FALSE(form.stepSection()->isVisible());

    model->selectStep(QStringLiteral("s2"));
    EXPECT_FALSE(form.emptyState()->isVisible());
    EXPECT_EQ(form.instructionField()->text(), QStringLiteral("Step number 2"));
    const QList<QPair<QString, QString>> rows { { "Source", "Desktop click" }, { "Timecode", "0:00" },
        { "App", "Firefox" } };
    EXPECT_EQ(form.evidenceRows(), rows);
    EXPECT_FALSE(form.showsScreenshot());
    EXPECT_EQ(form.narrationText(), QStringLiteral("Now open the order."));
    // Typing the step's text leaves its evidence as it is (no screenshot read again per key).
    const QPointer<QWidget> narration = form.findChild<QWidget *>(QStringLiteral("narrationBox"));
    form.instructionField()->setFocus();
    QTest::keyClicks(form.instructionField(), QStringLiteral("!"));
    EXPECT_EQ(model->selectedStep()->instruction, QStringLiteral("Step number 2!"));
    EXPECT_TRUE(narration);
    model->selectStep(QStringLiteral("s1"));
    EXPECT_TRUE(form.narrationText().isEmpty());
    model->selectStep(QStringLiteral("s2"));
    EXPECT_EQ(form.narrationText(), QStringLiteral("Now open the order."));

    QStringList types;
    for (int index = 0; index < form.typePicker()->count(); ++index)
        types.append(form.typePicker()->itemText(index));
    EXPECT_EQ(types, QStringList({ "Action", "Tip", "Warning" }));
    form.typePicker()->setCurrentIndex(1);
    emit form.typePicker()->activated(1);
    EXPECT_EQ(model->selectedStep()->type, SOPStepType::tip);
    form.includedToggle()->click();
    EXPECT_FALSE(model->selectedStep()->included);
}

TEST_F(SOPEditorGuiTest, ARightClickActsOnTheClickedStep)
{
    auto model = makeModel();
    SOPStepList steps(model.get());
    steps.show();
    ASSERT_EQ(model->selectedStepID(), QStringLiteral("s1"));
    ASSERT_EQ(steps.list()->count(), 5);

    std::unique_ptr<QMenu> first(steps.contextMenuFor(QStringLiteral("s1"), nullptr));
    EXPECT_FALSE(actionTitled(first.get(), QStringLiteral("Move Up"))->isEnabled());
    EXPECT_TRUE(actionTitled(first.get(), QStringLiteral("Move Down"))->isEnabled());
    std::unique_ptr<QMenu> last(steps.contextMenuFor(QStringLiteral("s5"), nullptr));
    EXPECT_FALSE(actionTitled(last.get(), QStringLiteral("Move Down"))->isEnabled());

    std::unique_ptr<QMenu> third(steps.contextMenuFor(QStringLiteral("s3"), nullptr));
    actionTitled(third.get(), QStringLiteral("Exclude Step"))->trigger();
    EXPECT_FALSE(model->document()->steps.at(2).included);
    EXPECT_TRUE(model->document()->steps.at(0).included);

    // A delete asks first, and says what went.
    QStringList asked;
    bool confirm = false;
    steps.setDeleteConfirmation([&](const QString &name) {
        asked << name;
        return confirm;
    });
    std::unique_ptr<QMenu> fourth(steps.contextMenuFor(QStringLiteral("s4"), nullptr));
    actionTitled(fourth.get(), QStringLiteral("Delete Step"))->trigger();
    EXPECT_EQ(model->document()->steps.size(), 5);
    confirm = true;
    actionTitled(fourth.get(), QStringLiteral("Delete Step"))->trigger();
    EXPECT_EQ(asked, QStringList({ "step 4, Step number 4", "step 4, Step number 4" }));
    EXPECT_EQ(steps.statusText(), QStringLiteral("Deleted step 4, Step number 4"));
    QStringList ids;
    for (const SOPStep &step : model->document()->steps)
        ids.append(step.id);
    EXPECT_EQ(ids, QStringList({ "s1", "s2", "s3", "s5" }));

    // The excluded row: struck through, "Excluded", faded; its menu offers "Include Step".
    auto *row = qobject_cast<SOPStepRow *>(steps.list()->itemWidget(steps.list()->item(2)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleText(), QStringLiteral("3. Step number 3"));
    EXPECT_EQ(row->subtitleText(), QStringLiteral("Excluded"));
    EXPECT_TRUE(row->isStruckThrough());
    EXPECT_DOUBLE_EQ(row->opacity(), 0.62);
    std::unique_ptr<QMenu> excluded(steps.contextMenuFor(QStringLiteral("s3"), nullptr));
    EXPECT_NE(actionTitled(excluded.get(), QStringLiteral("Include Step")), nullptr);

    // Strip state for the selection; clicking a row selects through the model.
    model->selectStep(QStringLiteral("s5"));
    EXPECT_FALSE(steps.moveDownButton()->isEnabled());
    EXPECT_TRUE(steps.moveUpButton()->isEnabled());
    steps.list()->setCurrentRow(0);
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s1"));
    EXPECT_FALSE(steps.moveUpButton()->isEnabled());
}

TEST_F(SOPEditorGuiTest, ClickingARowSavesPendingEditsOrKeepsTheOldSelection)
{
    auto model = makeModel();
    SOPStepList steps(model.get());
    steps.show();
    model->setSelectedStepInstruction(QStringLiteral("Edited first step"));
    steps.list()->setCurrentRow(1);
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s2"));
    EXPECT_EQ(fixture.onDisk().steps.first().instruction, QStringLiteral("Edited first step"));
    ASSERT_TRUE(
        tandrel::test::waitUntil([&] { return steps.list()->currentRow() == 1 && steps.list()->count() == 5; }));
    auto *row = qobject_cast<SOPStepRow *>(steps.list()->itemWidget(steps.list()->item(0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleText(), QStringLiteral("1. Edited first step"));

    model->setSelectedStepInstruction(QStringLiteral("Edited second step"));
    fixture.saves->failing = true;
    steps.list()->setCurrentRow(3);
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s2"));
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return steps.list()->currentRow() == 1; }));
}

TEST_F(SOPEditorGuiTest, BlankInstructionsShowUntitledButKeepTheStoredTextForAccessibility)
{
    SOPStep step;
    step.id = QStringLiteral("x");
    step.instruction = QStringLiteral("  \n ");
    SOPStepRow row(step, 4);
    EXPECT_EQ(row.titleText(), QStringLiteral("4. Untitled step"));
    EXPECT_EQ(row.subtitleText(), QStringLiteral("Action"));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Step 4,   \n , included"));
}

TEST_F(SOPEditorGuiTest, PreviewNumbersOnlyIncludedSteps)
{
    SOPDocument document = SOPEditorSession::fiveSteps();
    document.title = QStringLiteral(" \n ");
    document.purpose = QStringLiteral("   ");
    document.prerequisites = { QString(), QStringLiteral("   "), QStringLiteral(" Admin login ") };
    document.completionCriteria = { QStringLiteral(" ") };
    document.steps[1].included = false;
    document.steps[3].included = false;
    document.steps[2].type = SOPStepType::tip;
    document.steps[2].app = QStringLiteral("Firefox");
    document.steps[2].window = QStringLiteral("Orders");
    document.steps[4].instruction = QStringLiteral("   ");
    document.sourceMedia.transcriptPath = QStringLiteral("narration/transcript.json");

    SOPPreview preview(fixture.session());
    preview.setDocument(document);
    const QList<SOPPreviewStep *> cards = preview.cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->number(), 1);
    EXPECT_EQ(cards[0]->stepID(), QStringLiteral("s1"));
    EXPECT_EQ(cards[1]->number(), 2);
    EXPECT_EQ(cards[1]->stepID(), QStringLiteral("s3"));
    EXPECT_EQ(cards[1]->typeText(), QStringLiteral("Tip"));
    EXPECT_EQ(cards[1]->metadataRows(),
        QStringList({ QStringLiteral("Context: Firefox \u2014 Orders"), QStringLiteral("Timecode: 0:30") }));
    EXPECT_EQ(cards[2]->number(), 3);
    EXPECT_EQ(cards[2]->titleText(), QStringLiteral("Untitled step"));

    const QStringList texts = preview.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Untitled SOP")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Purpose")));
    EXPECT_EQ(texts.count(QStringLiteral("\u2022")), 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("Admin login")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Completion Criteria")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Step 3")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Step 4")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Narration Transcript")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Walkthrough Video")));

    for (SOPStep &step : document.steps)
        step.included = false;
    preview.setDocument(document);
    EXPECT_TRUE(preview.cards().isEmpty());
    EXPECT_TRUE(preview.texts().contains(QStringLiteral("No included steps.")));

    preview.setDocument(std::nullopt);
    EXPECT_EQ(preview.texts(),
        QStringList({ QStringLiteral("No SOP Preview"),
            QStringLiteral("The canonical SOP document is unavailable.") }));
}

} // namespace
