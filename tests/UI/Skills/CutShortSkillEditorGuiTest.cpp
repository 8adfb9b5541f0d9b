#include "SkillsScreenFixture.h"

#include "Core/RecordFile.h"
#include "Documents/CutShortNotice.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Library/SkillFrontMatter.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/SkillEditorView.h"

#include <QRegularExpression>

#include <random>
#include <vector>

// A skill made from a capture the disk cut short (an interview's skill names
// its session) says so in its SKILL.md, as the session's other documents do:
// whoever saves it, the interview's install or the editor, once. The person's
// own wording of the notice is kept; a notice taken out comes back; renaming
// keeps it; a skill of a capture that ended as usual is saved as written.
namespace {

using tandrel::test::SkillsScreenFixture;

const QString kFrontMatter = QStringLiteral("---\nname: Deploy\ndescription: Ship the build\n---\n");

int noticesIn(const QString &text)
{
    return int(text.count(QRegularExpression(QStringLiteral("this\\s+capture\\s+was\\s+cut\\s+short"),
        QRegularExpression::CaseInsensitiveOption)));
}

class CutShortSkillEditorGuiTest : public SkillsScreenFixture
{
protected:
    void SetUp() override
    {
        SkillsScreenFixture::SetUp();
        for (const auto &[id, cutShort] : { std::pair("cut", true), std::pair("whole", false) }) {
            SessionMeta meta;
            meta.id = QString::fromLatin1(id);
            meta.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
            meta.stoppedAt = meta.createdAt.addSecs(60);
            meta.final = true;
            if (cutShort)
                meta.cutShort = SessionMeta::cutShortByFullDisk;
            QDir().mkpath(SessionStore::folderFor(meta.id));
            RecordFile::writeJson(
                QDir(SessionStore::folderFor(meta.id)).filePath(QStringLiteral("meta.json")), meta.toJson());
        }
    }

    // As the interview's install sheet saves a skill: through the library.
    void install(const QString &session, const QString &body)
    {
        Skill skill;
        skill.metadata.slug = QStringLiteral("deploy");
        skill.metadata.name = QStringLiteral("Deploy");
        skill.metadata.originSessionId = session;
        skill.body = body;
        ASSERT_TRUE(model->saveSkill(skill, false)) << model->lastErrorText().toStdString();
    }
    static QString onDisk()
    {
        return QString::fromUtf8(readAll(SkillStore::skillFolder("deploy") + "/SKILL.md"));
    }
};

} // namespace

TEST_F(CutShortSkillEditorGuiTest, TheInstalledSkillSaysItOnceBelowItsFrontMatter)
{
    const QString body = kFrontMatter + QStringLiteral("# Deploy\n\nRun make deploy.\n");
    ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("cut"), body));
    const QString saved = onDisk();
    EXPECT_EQ(noticesIn(saved), 1) << saved.toStdString();
    EXPECT_TRUE(saved.startsWith(kFrontMatter)) << saved.toStdString();
    EXPECT_TRUE(saved.contains(CutShortNotice::sentence()));
    EXPECT_EQ(SkillStore::frontmatterValue(QStringLiteral("name"), saved), QStringLiteral("Deploy"));

    // Saved again as it is: nothing more is added.
    ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("cut"), saved));
    EXPECT_EQ(onDisk(), saved);

    // A capture that ended as usual: the skill is saved as written.
    ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("whole"), body));
    EXPECT_EQ(onDisk(), body);
}

// The notice as the person edits it in the editor: saved, the editor opened
// again, saved again.
TEST_F(CutShortSkillEditorGuiTest, EditsOfTheNoticeInTheEditorAreKeptAndARemovedOneComesBack)
{
    const QString head = kFrontMatter + QStringLiteral("# Deploy\n\n");
    const struct
    {
        const char *name;
        QString typed;
        bool keptAsTyped;
    } cases[] = {
        { "reworded around the words",
            head + "This capture was cut short, so check the last step.\n\nRun it.\n", true },
        { "bold and quote taken off", head + "This capture was cut short: the disk was full.\n\nRun it.\n",
            true },
        { "rewrapped", head + "> **This capture\n> was cut short:** disk full.\n\nRun it.\n", true },
        { "taken out", head + "Run it.\n", false },
        { "left in code only", head + "```\nThis capture was cut short\n```\n\nRun it.\n", false },
        { "emptied", QString(), false },
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("cut"), head + QStringLiteral("Run it.\n")));
        QString afterFirstSave;
        for (int round = 0; round < 2; ++round) {
            SkillEditorView editor(model.get());
            editor.openSkill(QStringLiteral("deploy"), std::nullopt);
            ASSERT_TRUE(editor.draft());
            if (round == 0)
                emit editor.fileEditor()->textEdited(item.typed);
            else
                emit editor.form()->nameEdited(QStringLiteral("Deploy to production"));
            ASSERT_TRUE(editor.save()) << editor.saveError().value_or(QString()).toStdString();
            const QString saved = onDisk();
            EXPECT_EQ(editor.draft()->body, saved) << "the editor shows what was saved";
            if (round == 0) {
                afterFirstSave = saved;
                if (item.keptAsTyped)
                    EXPECT_EQ(saved, item.typed);
                else
                    EXPECT_EQ(saved.count(CutShortNotice::sentence()), 1) << saved.toStdString();
                EXPECT_TRUE(CutShortNotice::states(saved)) << saved.toStdString();
            } else {
                // Renamed and saved again: the text is what it was.
                EXPECT_EQ(saved, afterFirstSave);
                EXPECT_EQ(model->skill(QStringLiteral("deploy"))->metadata.name, "Deploy to production");
            }
        }
    }
}

namespace {

// A SKILL.md whose front matter is spelt as `opener`, `closer` and `newline`
// (closer empty: never closed), with a BOM or not, and a title or not.
QString spelledSkill(
    const QString &opener, const QString &closer, const QString &newline, bool bom, bool title)
{
    QString text = (bom ? QString(QChar(0xFEFF)) : QString()) + opener + newline + "name: deploy" + newline
        + "description: Ship it" + newline;
    if (!closer.isEmpty())
        text += closer + newline;
    if (title)
        text += "# Deploy" + newline + newline;
    return text + "Run make deploy." + newline;
}

} // namespace

// However the front matter is spelt, the skill reader finds the same name and
// description after the line is added as before, and the line is there once.
// The spellings a person or an agent may write, crossed, then a seeded draw.
TEST_F(CutShortSkillEditorGuiTest, TheLineNeverMovesTheFrontMatterTheSkillReaderFinds)
{
    const QStringList openers { "---", "--- ", "---\t", "----", "---x" };
    const QStringList closers { "---", "--- ", "...", "----", "" };
    const QStringList newlines { "\n", "\r\n" };
    std::vector<QString> bodies;
    for (const QString &opener : openers)
        for (const QString &closer : closers)
            for (const QString &newline : newlines)
                bodies.push_back(spelledSkill(opener, closer, newline, false, true));
    std::mt19937 random(7707);
    for (int i = 0; i < 40; ++i)
        bodies.push_back(
            spelledSkill(openers[int(random() % openers.size())], closers[int(random() % closers.size())],
                newlines[int(random() % newlines.size())], random() % 2, random() % 2));
    for (const QString &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        const SkillFrontMatter before = SkillFrontMatter::read(body);
        ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("cut"), body));
        const QString saved = onDisk();
        const SkillFrontMatter after = SkillFrontMatter::read(saved);
        EXPECT_EQ(after.form, before.form) << saved.toStdString();
        EXPECT_EQ(after.value("name"), before.value("name")) << saved.toStdString();
        EXPECT_EQ(after.value("description"), before.value("description")) << saved.toStdString();
        EXPECT_EQ(saved.count(CutShortNotice::sentence()), 1) << saved.toStdString();
        EXPECT_TRUE(CutShortNotice::states(saved)) << saved.toStdString();
    }
}
