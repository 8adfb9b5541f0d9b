#include "Core/RecordFile.h"
#include "Documents/FeedbackDocBuilder.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"

#include "ReviewBriefScreenSupport.h"
#include "Support/Capture/WaitUntil.h"

#include <QPushButton>
#include <gtest/gtest.h>

// Whatever path the review brief screen takes when an AI brief lands over open
// edits (keep the edits and replace request.md, show the newer brief, or
// revert to it), request.md is what context.json describes: the brief it was
// rendered from, and whether it was edited by hand since.
namespace {

using namespace tandrel::test;

constexpr auto kEdit = "Hand edit: the coupon field must not jump.\n\n";
const QString kAIAskText = QStringLiteral("Keep the coupon field where it is while totals update");

FeedbackBrief aiBrief()
{
    FeedbackBrief brief;
    brief.source = FeedbackBrief::Source::llm;
    FeedbackBriefItem item;
    item.id = QStringLiteral("CR-1");
    item.tag = BriefTag::change;
    item.confidence = BriefConfidence::high;
    item.text = kAIAskText;
    brief.items = { item };
    return brief;
}

QString fileText(const QString &path)
{
    return QString::fromUtf8(RecordFile::read(path).value_or(QByteArray()));
}

enum class Path { keepAndReplace, showNewer, keepAndRevert };

struct Case
{
    const char *name;
    Path path;
    bool web;
};

// request.md agrees with context.json when rendering context.json's brief
// from the same evidence gives request.md, less the hand edit that
// context.json says it holds. Checked by rendering it (which rewrites both).
void expectAgreement(const Session &session, const QString &edit)
{
    const QString request = fileText(session.filePath("request.md"));
    const std::optional<FeedbackContext> context = FeedbackDocBuilder::readContext(session);
    ASSERT_TRUE(context && context->brief) << "context.json is whole and names a brief";
    QString rendered = request;
    if (context->requestSource) {
        EXPECT_EQ(*context->requestSource, "edited");
        ASSERT_TRUE(request.startsWith(edit)) << "context.json says edited: " << request.left(80).toStdString();
        rendered = request.mid(edit.size());
    } else {
        EXPECT_FALSE(!edit.isEmpty() && request.contains(edit)) << "an edit context.json does not mention";
    }
    FeedbackDocBuilder::build(session, context->brief);
    EXPECT_EQ(fileText(session.filePath("request.md")), rendered)
        << "request.md is not context.json's brief (" << FeedbackBrief::rawValue(context->brief->source).toStdString()
        << ") as rendered";
}

class BriefSourceAgreesGuiTest : public ReviewBriefScreenFixture, public ::testing::WithParamInterface<Case>
{
};

class BriefSourceAgreesOnSaveGuiTest : public ReviewBriefScreenFixture
{
};

} // namespace

TEST_P(BriefSourceAgreesGuiTest, RequestMdIsWhatContextJsonDescribes)
{
    const Case c = GetParam();
    const Session session = c.web ? web : plain;
    const std::optional<FeedbackContext> skeletonContext = FeedbackDocBuilder::readContext(session);
    ASSERT_TRUE(skeletonContext && skeletonContext->brief);
    ASSERT_EQ(skeletonContext->brief->source, FeedbackBrief::Source::skeleton);
    const QString skeleton = fileText(session.filePath("request.md"));

    FeedbackDetailView view(library.get(), coordinator.get(), nullptr, presenter);
    view.resize(900, 900);
    view.showSession(session);
    ReviewBriefRequest *request = view.request();
    ASSERT_EQ(request->text(), skeleton);
    request->setEditing(true);
    const QString edited = QString::fromLatin1(kEdit) + skeleton;
    emit view.requestSection()->editor()->textEdited(edited);
    ASSERT_TRUE(request->hasUnsavedEdits());

    // The AI pass rebuilds both files with its brief while the edits are open.
    FeedbackDocBuilder::build(session, aiBrief());
    ASSERT_TRUE(fileText(session.filePath("request.md")).contains(kAIAskText));
    ASSERT_TRUE(waitUntil([&] { return request->hasNewerOnDisk(); }));

    switch (c.path) {
    case Path::keepAndReplace:
        request->keepEditsOverNewer();
        presenter->overwrite = true;
        view.requestSection()->saveButton()->click();
        EXPECT_EQ(presenter->overwriteAsked.size(), 1);
        ASSERT_FALSE(request->hasUnsavedEdits()) << request->statusMessage().value_or("").toStdString();
        EXPECT_EQ(fileText(session.filePath("request.md")), edited);
        {
            const std::optional<FeedbackContext> context = FeedbackDocBuilder::readContext(session);
            ASSERT_TRUE(context && context->brief);
            EXPECT_EQ(*context->brief, *skeletonContext->brief) << "the brief the edits began from";
            EXPECT_EQ(context->requestSource, QStringLiteral("edited"));
            EXPECT_EQ(context->steps, skeletonContext->steps);
        }
        break;
    case Path::showNewer:
        view.requestSection()->showNewerButton()->click();
        EXPECT_EQ(request->text(), fileText(session.filePath("request.md")));
        EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief->source, FeedbackBrief::Source::llm);
        break;
    case Path::keepAndRevert:
        request->keepEditsOverNewer();
        view.requestSection()->revertButton()->click();
        EXPECT_FALSE(request->hasUnsavedEdits());
        EXPECT_EQ(request->text(), fileText(session.filePath("request.md")));
        EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief->source, FeedbackBrief::Source::llm);
        // A save from there (an edit, then undone) is the AI brief as rendered again.
        emit view.requestSection()->editor()->textEdited(QString::fromLatin1(kEdit) + request->savedText());
        view.requestSection()->saveButton()->click();
        EXPECT_TRUE(presenter->overwriteAsked.isEmpty()) << "nothing changed on disk since the revert";
        EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief->source, FeedbackBrief::Source::llm);
        EXPECT_EQ(FeedbackDocBuilder::readContext(session)->requestSource, QStringLiteral("edited"));
        break;
    }
    expectAgreement(session, QString::fromLatin1(kEdit));
}

// Edits saved, then the very text the edits began from saved again: no longer
// edited by hand.
TEST_F(BriefSourceAgreesOnSaveGuiTest, SavingTheRenderedTextBackIsNotAnEdit)
{
    FeedbackDetailView view(library.get(), coordinator.get(), nullptr, presenter);
    view.showSession(plain);
    ReviewBriefRequest *request = view.request();
    const QString skeleton = request->text();
    request->setEditing(true);
    emit view.requestSection()->editor()->textEdited(QString::fromLatin1(kEdit) + skeleton);
    request->save();
    EXPECT_EQ(FeedbackDocBuilder::readContext(plain)->requestSource, QStringLiteral("edited"));
    emit view.requestSection()->editor()->textEdited(skeleton);
    request->save();
    EXPECT_EQ(fileText(plain.filePath("request.md")), skeleton);
    EXPECT_EQ(FeedbackDocBuilder::readContext(plain)->requestSource, std::nullopt);
    expectAgreement(plain, QString::fromLatin1(kEdit));

    // Any rebuild renders request.md anew: the mark goes with the edits.
    emit view.requestSection()->editor()->textEdited(QString::fromLatin1(kEdit) + skeleton);
    request->save();
    FeedbackDocBuilder::build(plain, std::nullopt);
    EXPECT_EQ(FeedbackDocBuilder::readContext(plain)->requestSource, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Paths, BriefSourceAgreesGuiTest,
    ::testing::Values(Case { "KeepAndReplacePlain", Path::keepAndReplace, false },
        Case { "KeepAndReplaceWeb", Path::keepAndReplace, true }, Case { "ShowNewerPlain", Path::showNewer, false },
        Case { "ShowNewerWeb", Path::showNewer, true }, Case { "KeepAndRevertPlain", Path::keepAndRevert, false },
        Case { "KeepAndRevertWeb", Path::keepAndRevert, true }),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
