#include "Core/RecordFile.h"
#include "Documents/CutShortNotice.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Library/SessionMeta.h"
#include "ReviewFixtureSupport.h"
#include "Support/TempLibrary.h"
#include "UI/Editors/ReviewBriefRequest.h"

#include <gtest/gtest.h>

// A review brief edited by hand to hold raw HTML, in a capture the disk cut
// short: a style sheet anywhere, or a container opened in front matter (which
// a reader without front matter reads as Markdown), can hide the notice from
// a reader that shows HTML however it is placed. The edit is the person's and
// is saved as written, notice included; the screen says the notice may not
// show. Without HTML, or in a whole capture, the save says only that it saved.
namespace {

using namespace tandrel::test;

struct HandEdit
{
    const char *name;
    const char *text;
    bool html;
};

class CutShortNoticeHiddenByHtml : public ::testing::TestWithParam<HandEdit>
{
protected:
    void SetUp() override
    {
        useUtcAndCLocale();
        session = copyReviewFixture(
            QStringLiteral("ReviewWebSession"), QStringLiteral("20250301-140500-7c3e9d21"));
        ASSERT_FALSE(FeedbackDocBuilder::build(session, std::nullopt).has_value());
    }

    void markCutShort()
    {
        SessionMeta meta = *SessionMeta::read(session.metaPath());
        meta.cutShort = SessionMeta::cutShortByFullDisk;
        RecordFile::writeJson(session.metaPath(), meta.toJson());
    }

    // The status the screen shows after saving `text`, and what was saved.
    std::pair<QString, QString> saveThroughTheScreen(const QString &text)
    {
        ReviewBriefRequest request;
        request.setSession(session);
        request.reload();
        request.setText(text);
        request.save();
        EXPECT_FALSE(request.statusIsError()) << request.statusMessage().value_or(QString()).toStdString();
        return { request.statusMessage().value_or(QString()),
            *RecordFile::readUtf8(session.filePath(QStringLiteral("request.md"))) };
    }

    TempLibrary library;
    Session session;
};

TEST_P(CutShortNoticeHiddenByHtml, TheScreenSaysWhenHtmlMayHideTheNotice)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const QString warning = QStringLiteral("may hide the note that this capture was cut short");
    {
        SCOPED_TRACE("a whole capture");
        const auto [status, saved] = saveThroughTheScreen(text);
        EXPECT_EQ(status, QStringLiteral("Saved request.md"));
        EXPECT_EQ(saved, text);
    }
    markCutShort();
    {
        SCOPED_TRACE("cut short");
        const auto [status, saved] = saveThroughTheScreen(text);
        EXPECT_EQ(status.contains(warning), GetParam().html) << status.toStdString();
        EXPECT_TRUE(saved.contains(CutShortNotice::sentence())) << saved.toStdString();
        // Kept as written around the notice.
        QString without = saved;
        without.remove(CutShortNotice::sentence() + QStringLiteral("\n\n"));
        EXPECT_EQ(without, text);
    }
}

INSTANTIATE_TEST_SUITE_P(HandEdits, CutShortNoticeHiddenByHtml,
    ::testing::Values(HandEdit { "plain", "# Review brief\n\nSteps the reviewer took.\n", false },
        HandEdit { "styleAfter",
            "# Review brief\n\nSteps the reviewer took.\n\n<style>blockquote{display:none}</style>\n", true },
        HandEdit { "siblingStyle",
            "# Review brief\n\nSteps.\n\n<style>h1 + blockquote{display:none}</style>\n", true },
        HandEdit { "frontMatterComment",
            "---\nname: demo\nnotes: |\n  <!-- draft\n---\n\nSteps the reviewer took.\n", true },
        HandEdit { "frontMatterDiv", "---\nname: demo\nnotes: |\n  <div hidden>\n---\n\nSteps.\n", true },
        HandEdit { "inlineTag", "# Review brief\n\nPress <kbd>Enter</kbd>.\n", true }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
