#include "SkillsScreenFixture.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/DrawnText.h"

#include "Library/ProjectStore.h"
#include "Library/SkillStoreError.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/NameSheet.h"
#include "UI/Shell/PendingSaveLifecyclePrompt.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/EntryHeaderView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillFileOperationSheet.h"
#include "UI/Skills/SkillFileRowDelegate.h"
#include "UI/Skills/SkillFileTreeModel.h"
#include "UI/Skills/SkillsEmptyDetailView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListModel.h"
#include "UI/Skills/SkillsListView.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTreeView>

#include <QElapsedTimer>
#include <QTimer>
#include <sys/stat.h>

namespace {

using Kind = SkillsListRow::Kind;

class SkillsHomeGuiTest : public tandrel::test::SkillsScreenFixture
{
protected:
    void SetUp() override
    {
        SkillsScreenFixture::SetUp();
        home = std::make_unique<SkillsHomeView>(model.get());
        home->resize(1200, 900);
        home->show();
        editor()->setRevealAction([this](const QString &path) { revealed.append(path); });
        list()->setRevealAction([this](const QString &path) { revealed.append(path); });
        const auto runner = [this](const UnsavedChangesQuestion::Question &question) {
            asked.append(question.title + "|" + question.message);
            return answers.isEmpty() ? 2 : answers.takeFirst();
        };
        editor()->setQuestionRunner(runner);
        list()->setQuestionRunner(runner);
    }
    void TearDown() override
    {
        home.reset();
        SkillsScreenFixture::TearDown();
    }

    SkillsListView *list() const { return home->list(); }
    SkillEditorView *editor() const { return home->editor(); }
    static void settle() { QCoreApplication::processEvents(); }

    // "kind:key" per row, as the list shows them now.
    QStringList rowKeys()
    {
        settle();
        QStringList keys;
        for (const SkillsListRow &row : list()->listModel()->rows())
            keys << QString("%1:%2%3").arg(int(row.kind)).arg(row.key).arg(row.isExpanded ? "+" : "");
        return keys;
    }
    int rowOf(Kind kind, const QString &key)
    {
        settle();
        const QList<SkillsListRow> &rows = list()->listModel()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].kind == kind && rows[i].key == key)
                return i;
        }
        return -1;
    }
    QStringList menuTexts(QMenu *menu)
    {
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? "--" : action->text());
        return texts;
    }
    QAction *menuAction(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    void edit(const QString &text) { emit editor()->fileEditor()->textEdited(text); }

    std::unique_ptr<SkillsHomeView> home;
    QStringList revealed;
    QStringList asked;
    QList<int> answers;
};

} // namespace

TEST_F(SkillsHomeGuiTest, ScopesEmptyStatesAndTheViewMenu)
{
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    EXPECT_TRUE(list()->showsEmptyState());
    EXPECT_EQ(list()->emptyHeadingText(), "No skills yet");
    EXPECT_EQ(home->currentDetail(), home->emptyDetail());
    emit list()->viewMenu()->aboutToShow();
    EXPECT_EQ(menuTexts(list()->viewMenu()), QStringList({ "All Skills", "Favourites" }));

    saveSkill("alpha", "Alpha", "a", [](SkillMetadata &m) { m.bundle = "Docs"; });
    saveSkill("mine", "Mine", "m", [](SkillMetadata &m) {
        m.originSessionId = "s1";
        m.collection = "Work";
        m.tags = { "urgent" };
    });
    SkillsScreenFixture::saveSkill("loose", "Loose");
    model->createCollection("Work");
    model->navigate(LibrarySelection::skillsLibrary());
    EXPECT_FALSE(list()->showsEmptyState());
    EXPECT_EQ(rowKeys(), QStringList({ "0:Docs", "1:source:tandrel-created", "1:source:untracked" }));
    emit list()->viewMenu()->aboutToShow();
    EXPECT_EQ(menuTexts(list()->viewMenu()),
        QStringList(
            { "All Skills", "Favourites", "--", "Bundle: Docs", "--", "Collection: Work", "--", "#urgent" }));
    menuAction(list()->viewMenu(), "#urgent")->trigger();
    EXPECT_EQ(model->selection(), LibrarySelection::tag("urgent"));
    EXPECT_EQ(list()->titleText(), "#urgent");
    EXPECT_EQ(list()->subtitleText(), "Skills tagged urgent.");
    EXPECT_EQ(list()->viewMenuButton()->text(), "View: #urgent");
    EXPECT_EQ(rowKeys(), QStringList({ "2:mine" }));

    ASSERT_TRUE(model->navigate(LibrarySelection::favourites()));
    list()->filterField()->setText("zzz");
    EXPECT_TRUE(list()->showsEmptyState());
    EXPECT_EQ(list()->emptyHeadingText(), "No favourites");
}

// Names the user gave show whole where Qt reads "&" as a mnemonic marker: the
// view menu and its button, and the origin links of a skill.
TEST_F(SkillsHomeGuiTest, NamesWithAnAmpersandShowWhole)
{
    const auto shown = [](QObject *object) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    const Project project = ProjectStore::createProject("R&D");
    saveSkill("mine", "Mine", "m", [&](SkillMetadata &m) {
        m.bundle = "Q&A";
        m.collection = "Design & Dev";
        m.originProjectId = project.id;
    });
    model->createCollection("Design & Dev");
    model->reload();
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    emit list()->viewMenu()->aboutToShow();
    QStringList items;
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(list()->viewMenu());
    for (int index = 0; index < menu->childCount(); ++index)
        items << menu->child(index)->text(QAccessible::Name);
    EXPECT_TRUE(items.contains("Bundle: Q&A")) << items.join(", ").toStdString();
    EXPECT_TRUE(items.contains("Collection: Design & Dev")) << items.join(", ").toStdString();
    menuAction(list()->viewMenu(), "Collection: Design && Dev")->trigger();
    EXPECT_EQ(model->selection(), LibrarySelection::collection("Design & Dev"));
    EXPECT_EQ(shown(list()->viewMenuButton()), "View: Design & Dev");

    ASSERT_TRUE(model->navigate(LibrarySelection::skill("mine")));
    QStringList links;
    for (QPushButton *button : editor()->findChildren<QPushButton *>()) {
        if (button->isVisible() && button->text().startsWith("Project: "))
            links << shown(button);
    }
    EXPECT_EQ(links, QStringList({ "Project: R&D" }));
}

// Section headers wrap their title and subtitle instead of cutting them off, and
// the row is tall enough for every line, from a narrow list to the widest one.
TEST_F(SkillsHomeGuiTest, SectionHeadersShowTheirWholeTitleAndSubtitle)
{
    saveSkill("loose", "Loose");
    saveSkill("mine", "Mine", "m", [](SkillMetadata &m) { m.originSessionId = "s1"; });
    saveSkill("alpha", "Alpha", "a",
        [](SkillMetadata &m) { m.bundle = "Quarterly finance reporting and reconciliation tools"; });
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    settle();
    QListView *view = list()->listView();
    const auto squeezed = [](QString text) { return text.remove(QRegularExpression("\\s")); };
    int headers = 0;
    for (const int width : { 200, 280, 440 }) {
        for (int index = 0; index < view->model()->rowCount(); ++index) {
            const SkillsListRow &row = list()->listModel()->rows().at(index);
            if (row.kind == Kind::package || row.kind == Kind::file)
                continue;
            ++headers;
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.rect = QRect(0, 0, width, 0);
            const QModelIndex modelIndex = view->model()->index(index, 0);
            option.rect.setHeight(view->itemDelegate()->sizeHint(option, modelIndex).height());
            const QList<tandrel::test::DrawnTextRun> runs
                = tandrel::test::drawnText(width, option.rect.height(),
                    [&](QPainter &painter) { view->itemDelegate()->paint(&painter, option, modelIndex); });
            QString shown;
            for (const tandrel::test::DrawnTextRun &run : runs) {
                shown += run.text;
                EXPECT_LE(run.origin.y() + run.descent, option.rect.height() + 1)
                    << run.text.toStdString() << " below a row " << option.rect.height() << " high";
            }
            const std::string where = row.key.toStdString() + " at " + std::to_string(width);
            EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString() << " (" << where << ")";
            EXPECT_TRUE(squeezed(shown).contains(squeezed(row.title))) << shown.toStdString();
            if (row.subtitle) {
                EXPECT_TRUE(squeezed(shown).contains(squeezed(*row.subtitle))) << shown.toStdString();
            }
        }
    }
    EXPECT_EQ(headers, 9);
}

TEST_F(SkillsHomeGuiTest, FilterOpensEverySectionAndClearingItRestoresThem)
{
    saveSkill("alpha", "Alpha", "a", [](SkillMetadata &m) { m.bundle = "Docs"; });
    saveSkill("beta", "Beta", "b", [](SkillMetadata &m) { m.bundle = "Docs"; });
    SkillsScreenFixture::saveSkill("loose", "Loose");
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    list()->toggleSource("source:untracked");
    EXPECT_EQ(rowKeys(), QStringList({ "0:Docs", "1:source:untracked+", "2:loose" }));
    list()->filterField()->setText("alp");
    EXPECT_EQ(rowKeys(), QStringList({ "0:Docs+", "2:alpha+", "3:alpha::SKILL.md+" }));
    list()->filterField()->setText("   ");
    EXPECT_EQ(rowKeys(), QStringList({ "0:Docs", "1:source:untracked+", "2:loose" }));
    list()->filterField()->setText("");
    list()->activate(rowOf(Kind::bundleHeader, "Docs"), SkillsListDelegate::Part::row);
    // Sub-skills come in the library's order (newest first); the two were saved within moments.
    QStringList keys = rowKeys();
    ASSERT_EQ(keys.size(), 5);
    std::sort(keys.begin() + 1, keys.begin() + 3);
    EXPECT_EQ(keys, QStringList({ "0:Docs+", "2:alpha", "2:beta", "1:source:untracked+", "2:loose" }));
    EXPECT_EQ(SkillsListDelegate::chevronHelp(list()->listModel()->row(0)), "Collapse bundle.");
}

TEST_F(SkillsHomeGuiTest, RowsSelectSkillsAndOpenTheirFiles)
{
    SkillsScreenFixture::saveSkill("pdf", "Pdf Tools");
    writeFile(SkillStore::skillFolder("pdf") + "/references/api.md", "api text");
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    // By keyboard: Right opens the section, Down and Return select the skill, Left closes the section.
    QListView *view = list()->listView();
    view->setFocus();
    view->setCurrentIndex(list()->listModel()->index(rowOf(Kind::sourceHeader, "source:untracked")));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(rowKeys(), QStringList({ "1:source:untracked+", "2:pdf" }));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(model->selection(), LibrarySelection::skill("pdf"));
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(rowKeys(), QStringList({ "1:source:untracked" }));
    list()->toggleSource("source:untracked");
    list()->activate(rowOf(Kind::package, "pdf"), SkillsListDelegate::Part::row);
    EXPECT_EQ(model->selection(), LibrarySelection::skill("pdf"));
    EXPECT_EQ(list()->listModel()->selectedSlug(), "pdf");
    EXPECT_EQ(home->currentDetail(), editor());
    EXPECT_EQ(editor()->header()->titleText(), "Pdf Tools");
    EXPECT_EQ(editor()->selectedRelativePath(), "SKILL.md");

    list()->activate(rowOf(Kind::package, "pdf"), SkillsListDelegate::Part::chevron);
    EXPECT_EQ(
        rowKeys(), QStringList({ "1:source:untracked+", "2:pdf+", "3:pdf::references", "3:pdf::SKILL.md" }));
    list()->activate(rowOf(Kind::file, "pdf::references"), SkillsListDelegate::Part::chevron);
    list()->activate(rowOf(Kind::file, "pdf::references/api.md"), SkillsListDelegate::Part::row);
    EXPECT_EQ(model->selection(), LibrarySelection::skillFile("pdf", "references/api.md"));
    EXPECT_EQ(list()->listModel()->selectedSlug(), "pdf");
    EXPECT_EQ(editor()->selectedRelativePath(), "references/api.md");
    EXPECT_EQ(editor()->fileDraft(), "api text");
    EXPECT_EQ(editor()->fileEditor()->text(), "api text");
    EXPECT_EQ(editor()->filePaneState(), "editor");

    QMenu *menu = list()->contextMenuFor(rowOf(Kind::file, "pdf::references/api.md"), nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), QStringList({ "Open In Editor", "Reveal in Files" }));
    menuAction(menu, "Reveal in Files")->trigger();
    delete menu;
    EXPECT_EQ(revealed.size(), 1);
    EXPECT_TRUE(revealed.last().endsWith("/skills/pdf/references/api.md")) << revealed.last().toStdString();

    // The editor's file list: a row's reveal symbol shows that row's entry and selects nothing.
    QTreeView *tree = editor()->fileTree();
    const QModelIndex skillRow = editor()->fileTreeModel()->indexOf("SKILL.md");
    ASSERT_TRUE(skillRow.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
        SkillFileRowDelegate::revealRect(tree->visualRect(skillRow)).center());
    EXPECT_TRUE(revealed.last().endsWith("/skills/pdf/SKILL.md")) << revealed.last().toStdString();
    EXPECT_EQ(editor()->selectedRelativePath(), "references/api.md");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(skillRow).center());
    EXPECT_EQ(editor()->selectedRelativePath(), "SKILL.md");
}

TEST_F(SkillsHomeGuiTest, PackageMenuFavouritesRevealsAndDeletes)
{
    SkillsScreenFixture::saveSkill("pdf", "Pdf Tools");
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("pdf")));
    list()->toggleSource("source:untracked");
    // A clean editor follows the favourite made in the list; its next save keeps it.
    QMenu *menu = list()->contextMenuFor(rowOf(Kind::package, "pdf"), nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), QStringList({ "Favourite", "Reveal Folder in Files", "--", "Delete Skill" }));
    menuAction(menu, "Favourite")->trigger();
    delete menu;
    EXPECT_TRUE(SkillStore::loadSkill("pdf")->metadata.isFavourite);
    EXPECT_EQ(list()->statusText(), "Pdf Tools added to Favourites");
    EXPECT_TRUE(editor()->draft()->metadata.isFavourite);
    emit editor()->form()->descriptionEdited("New description");
    ASSERT_TRUE(editor()->save());
    EXPECT_TRUE(SkillStore::loadSkill("pdf")->metadata.isFavourite);
    EXPECT_EQ(SkillStore::loadSkill("pdf")->metadata.description, "New description");

    menu = list()->contextMenuFor(rowOf(Kind::package, "pdf"), nullptr);
    menuAction(menu, "Reveal Folder in Files")->trigger();
    EXPECT_TRUE(revealed.last().endsWith("/Tandrel/skills/pdf"));
    // Deleting the skill being edited with unsaved edits: asked once, as
    // the editor's Delete asks, and nothing of the edits; nothing saved.
    emit editor()->form()->nameEdited("Unsaved name");
    answers = { 0 };
    menuAction(menu, "Delete Skill")->trigger();
    delete menu;
    EXPECT_EQ(asked,
        QStringList(
            { "Delete Pdf Tools?|This removes the skill's folder from the vault. It cannot be undone." }));
    EXPECT_EQ(list()->statusText(), "Deleted Pdf Tools");
    EXPECT_FALSE(SkillStore::loadSkill("pdf").has_value());
    EXPECT_EQ(model->selection(), LibrarySelection::skillsLibrary());
    EXPECT_EQ(home->currentDetail(), home->emptyDetail());
}

TEST_F(SkillsHomeGuiTest, NewSkillAndNewCollection)
{
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    list()->newSkillButton()->click();
    EXPECT_EQ(model->selection(), LibrarySelection::skill("untitled-skill"));
    EXPECT_EQ(editor()->draft()->metadata.name, "Untitled Skill");
    EXPECT_EQ(list()->statusText(), "Created Untitled Skill");
    list()->newCollectionButton()->click();
    NameSheet *sheet = list()->newCollectionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), "Untitled Collection");
    sheet->field()->setText("  Work ");
    sheet->saveButton()->click();
    EXPECT_EQ(model->collections(), QStringList({ "Work" }));
    EXPECT_EQ(model->selection(), LibrarySelection::collection("Work"));
    EXPECT_EQ(list()->emptyHeadingText(), "Empty collection");
}

// A skill selected from outside the list (a new skill, a navigation) opens the
// section that holds it and scrolls its row into view; a section the user
// closes afterwards stays closed.
TEST_F(SkillsHomeGuiTest, ASelectedSkillOpensItsSectionAndComesIntoView)
{
    for (int index = 0; index < 40; ++index)
        SkillsScreenFixture::saveSkill(QString("skill-%1").arg(index, 2, 10, QChar('0')),
            QString("Skill %1").arg(index, 2, 10, QChar('0')));
    saveSkill("alpha", "Alpha", "a", [](SkillMetadata &m) { m.bundle = "Docs"; });
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    EXPECT_EQ(rowKeys(), QStringList({ "0:Docs", "1:source:untracked" }));

    list()->newSkillButton()->click();
    ASSERT_EQ(model->selection(), LibrarySelection::skill("untitled-skill"));
    QStringList keys = rowKeys();
    EXPECT_TRUE(keys.contains("1:source:untracked+")) << keys.join(' ').toStdString();
    EXPECT_TRUE(keys.contains("0:Docs"));
    const int row = rowOf(Kind::package, "untitled-skill");
    ASSERT_GE(row, 0);
    QListView *view = list()->listView();
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return view->verticalScrollBar()->value() > 0; }, 2000))
        << "the list scrolled";
    EXPECT_GT(view->verticalScrollBar()->value(), 0) << "the list never scrolled";
    const QRect shown = view->visualRect(list()->listModel()->index(row));
    EXPECT_TRUE(view->viewport()->rect().contains(shown.center()))
        << shown.y() << " outside " << view->viewport()->height();

    ASSERT_TRUE(model->navigate(LibrarySelection::skill("alpha")));
    EXPECT_TRUE(rowKeys().contains("0:Docs+"));
    list()->toggleBundle("Docs");
    model->reloadSkills();
    EXPECT_TRUE(rowKeys().contains("0:Docs")) << "a closed section opened again";
}

// A description that wraps onto a second line in a narrow list gets the room for it.
TEST_F(SkillsHomeGuiTest, RowsGrowWhenTheirDescriptionWrapsInANarrowList)
{
    saveSkill("refund", "Refund helper", "body", [](SkillMetadata &m) {
        m.description = "Walks through a refund to the original payment method of the order.";
    });
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("refund")));
    QListView *view = list()->listView();
    const auto rowHeight = [&] {
        EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
        return view->visualRect(list()->listModel()->index(rowOf(Kind::package, "refund"))).height();
    };
    home->resize(1600, 900);
    const int wide = rowHeight();
    home->list()->setMaximumWidth(200);
    home->resize(1000, 900);
    const int narrow = rowHeight();
    EXPECT_GT(narrow, wide) << "the second line of the description is cut";
}

TEST_F(SkillsHomeGuiTest, LeavingAnEditedSkillAsksAndEachAnswerKeepsOrSettlesTheEdits)
{
    SkillsScreenFixture::saveSkill("one", "One");
    SkillsScreenFixture::saveSkill("two", "Two");
    writeFile(SkillStore::skillFolder("one") + "/notes.md", "notes");
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("one")));
    emit editor()->form()->nameEdited("One edited");

    // Moving to one of its files keeps the edits without a question.
    ASSERT_TRUE(model->navigate(LibrarySelection::skillFile("one", "notes.md")));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(editor()->isDirty());
    EXPECT_EQ(editor()->selectedRelativePath(), "notes.md");

    // Stay: the selection stays and the edits with it.
    answers = { 2 };
    EXPECT_FALSE(model->navigate(LibrarySelection::skill("two")));
    EXPECT_EQ(
        asked, QStringList({ "You have unsaved changes|Changes to One edited haven't been saved yet." }));
    EXPECT_EQ(model->selection(), LibrarySelection::skillFile("one", "notes.md"));
    EXPECT_EQ(editor()->draft()->metadata.name, "One edited");

    // A failed save: refused too, the error shown, the edits kept.
    const QByteArray index = readAll(SkillStore::skillsRoot() + "/library.json");
    damageIndex();
    answers = { 0 };
    EXPECT_FALSE(model->navigate(LibrarySelection::skill("two")));
    EXPECT_EQ(editor()->draft()->metadata.name, "One edited");
    EXPECT_TRUE(editor()->isDirty());
    EXPECT_TRUE(editor()->header()->saveErrorText().startsWith("Couldn't save skill: "));

    // Closing and quitting are refused the same way, without the SOP alert.
    int alerts = 0;
    const auto countAlerts = [&](const PendingSaveLifecyclePrompt::Alert &) { return ++alerts, 1; };
    answers = { 2 };
    EXPECT_FALSE(PendingSaveLifecyclePrompt::shouldProceed(
        PendingSaveLifecyclePrompt::Context::quit, &pendingSaves, countAlerts));
    answers = { 0 };
    EXPECT_FALSE(PendingSaveLifecyclePrompt::shouldProceed(
        PendingSaveLifecyclePrompt::Context::windowClose, &pendingSaves, countAlerts));
    EXPECT_EQ(alerts, 0);

    // Save & Continue with a sound index: saved, then on to the other skill.
    writeFile(SkillStore::skillsRoot() + "/library.json", index);
    answers = { 0 };
    EXPECT_TRUE(model->navigate(LibrarySelection::skill("two")));
    EXPECT_EQ(SkillStore::loadSkill("one")->metadata.name, "One edited");
    EXPECT_EQ(editor()->draft()->metadata.slug, "two");
    EXPECT_FALSE(editor()->isDirty());

    // Discard: nothing written, and coming back shows the stored skill.
    emit editor()->form()->nameEdited("Two edited");
    answers = { 1 };
    EXPECT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    EXPECT_EQ(SkillStore::loadSkill("two")->metadata.name, "Two");
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("two")));
    EXPECT_EQ(editor()->draft()->metadata.name, "Two");
    EXPECT_EQ(asked.size(), 6);
}

TEST_F(SkillsHomeGuiTest, FileSwitchQuestionAndItsAnswers)
{
    SkillsScreenFixture::saveSkill("pkg", "Pkg");
    writeFile(SkillStore::skillFolder("pkg") + "/notes.md", "notes");
    writeFile(SkillStore::skillFolder("pkg") + "/other.md", "other");
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skillFile("pkg", "notes.md")));
    edit("notes edited");
    EXPECT_TRUE(editor()->isFileDirty());
    EXPECT_FALSE(editor()->isDirty());
    EXPECT_TRUE(editor()->fileUnsavedShown());
    EXPECT_TRUE(editor()->header()->unsavedShown());

    answers = { 2 };
    editor()->requestFile("other.md");
    EXPECT_EQ(asked, QStringList({ "You have unsaved file changes|" }));
    EXPECT_EQ(editor()->selectedRelativePath(), "notes.md");
    EXPECT_EQ(editor()->fileDraft(), "notes edited");
    EXPECT_EQ(editor()->fileTree()->currentIndex().data(SkillFileTreeModel::relativePathRole), "notes.md");

    // Save & Switch whose write fails (a folder now stands at the path): stays on the file with its edits.
    const QString notes = SkillStore::skillFolder("pkg") + "/notes.md";
    ASSERT_TRUE(QFile::remove(notes));
    ASSERT_TRUE(QDir().mkpath(notes));
    answers = { 0 };
    editor()->requestFile("other.md");
    EXPECT_EQ(editor()->selectedRelativePath(), "notes.md");
    EXPECT_EQ(editor()->fileDraft(), "notes edited");
    EXPECT_TRUE(editor()->isFileDirty());
    EXPECT_FALSE(editor()->header()->saveErrorText().isEmpty());
    ASSERT_TRUE(QDir(notes).removeRecursively());

    answers = { 0 };
    editor()->requestFile("other.md");
    EXPECT_EQ(readAll(SkillStore::skillFolder("pkg") + "/notes.md"), "notes edited");
    EXPECT_EQ(editor()->selectedRelativePath(), "other.md");
    EXPECT_EQ(editor()->header()->saveErrorText(), "");

    edit("other edited");
    answers = { 1 };
    editor()->requestFile("SKILL.md");
    EXPECT_EQ(readAll(SkillStore::skillFolder("pkg") + "/other.md"), "other");
    EXPECT_EQ(editor()->selectedRelativePath(), "SKILL.md");
    // Edits of SKILL.md are the draft's body: switching files keeps them without a question.
    edit("new body");
    EXPECT_TRUE(editor()->isDirty());
    EXPECT_FALSE(editor()->fileUnsavedShown());
    const int before = asked.size();
    editor()->requestFile("notes.md");
    EXPECT_EQ(asked.size(), before);
    EXPECT_EQ(editor()->draft()->body, "new body");
}

TEST_F(SkillsHomeGuiTest, AFileSaveOverADamagedIndexIsRefusedAndShown)
{
    SkillsScreenFixture::saveSkill("pkg", "Pkg");
    const QString notes = SkillStore::skillFolder("pkg") + "/notes.md";
    writeFile(notes, "notes");
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skillFile("pkg", "notes.md")));
    edit("notes edited");
    const QString index = QDir(SkillStore::skillsRoot()).filePath("library.json");
    const QByteArray sound = readAll(index);
    damageIndex();

    EXPECT_FALSE(editor()->save());
    EXPECT_EQ(editor()->header()->saveErrorText(), SkillStoreError::unreadableIndex(index).description());
    EXPECT_EQ(readAll(index), "{ not json");
    EXPECT_EQ(readAll(notes), "notes");
    EXPECT_TRUE(editor()->isFileDirty());
    EXPECT_EQ(editor()->fileDraft(), "notes edited");

    writeFile(index, sound);
    EXPECT_TRUE(editor()->save());
    EXPECT_EQ(readAll(notes), "notes edited");
    EXPECT_EQ(editor()->header()->saveErrorText(), "");
}

TEST_F(SkillsHomeGuiTest, FileOperationsKeepTheDraftsEditsAndAskAboutFileEditsFirst)
{
    SkillsScreenFixture::saveSkill("pkg", "Pkg");
    writeFile(SkillStore::skillFolder("pkg") + "/refs/api.md", "api");
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("pkg")));
    emit editor()->form()->nameEdited("Renamed draft");
    const QString hashBefore = editor()->draft()->metadata.packageHash;

    editor()->selectFile("refs");
    EXPECT_EQ(editor()->filePaneState(), "folder");
    EXPECT_EQ(editor()->defaultNewPath("notes.md"), "refs/notes.md");
    editor()->beginFileOperation(SkillFileOperation::Kind::newFile);
    ASSERT_NE(editor()->fileOperationSheet(), nullptr);
    EXPECT_EQ(editor()->fileOperationSheet()->field()->text(), "refs/notes.md");
    editor()->fileOperationSheet()->field()->setText("  refs/new.md ");
    editor()->fileOperationSheet()->saveButton()->click();
    EXPECT_EQ(editor()->selectedRelativePath(), "refs/new.md");
    EXPECT_EQ(editor()->draft()->metadata.name, "Renamed draft");
    EXPECT_TRUE(editor()->isDirty());
    EXPECT_NE(editor()->draft()->metadata.packageHash, hashBefore);

    // The same path again: refused by the store, shown in the header.
    editor()->performFileOperation(SkillFileOperation::newFile("x"), "refs/new.md");
    EXPECT_EQ(editor()->header()->saveErrorText(), "'refs/new.md' is not a valid skill-folder path.");
    // A delete clears that older message.
    editor()->setDeleteConfirmation(
        [](const QString &title, const QString &) { return title == "Delete refs/new.md?"; });
    editor()->requestFileDelete();
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillFolder("pkg") + "/refs/new.md"));
    EXPECT_EQ(editor()->selectedRelativePath(), "SKILL.md");
    EXPECT_EQ(editor()->header()->saveErrorText(), "");
    EXPECT_EQ(editor()->draft()->metadata.name, "Renamed draft");

    // Unsaved file edits: the question comes before the sheet; Stay opens nothing.
    editor()->selectFile("refs/api.md");
    edit("api edited");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed sheet goes
    answers = { 2 };
    editor()->beginFileOperation(SkillFileOperation::Kind::rename);
    EXPECT_EQ(asked.last(), "You have unsaved file changes|");
    EXPECT_EQ(editor()->fileOperationSheet(), nullptr);
    answers = { 1 };
    editor()->beginFileOperation(SkillFileOperation::Kind::rename);
    ASSERT_NE(editor()->fileOperationSheet(), nullptr);
    editor()->fileOperationSheet()->field()->setText("archive/api.md");
    editor()->fileOperationSheet()->saveButton()->click();
    EXPECT_EQ(editor()->selectedRelativePath(), "archive/api.md");
    EXPECT_EQ(editor()->fileDraft(), "api");
    EXPECT_FALSE(editor()->renameButton()->isEnabled() && editor()->selectedRelativePath() == "SKILL.md");
}

TEST_F(SkillsHomeGuiTest, FilesThatCannotBeShownAndTheSkillNotFound)
{
    SkillsScreenFixture::saveSkill("pkg", "Pkg");
    writeFile(SkillStore::skillFolder("pkg") + "/big.txt", QByteArray(1'000'001, 'a'));
    writeFile(SkillStore::skillFolder("pkg") + "/logo.png", QByteArray("\x89PNG\r\n\x1a\n\xff", 9));
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skillFile("pkg", "big.txt")));
    EXPECT_EQ(editor()->filePaneState(), "unavailable");
    EXPECT_EQ(
        editor()->previewUnavailable()->descriptionText(), "'big.txt' is not a readable UTF-8 text file.");
    editor()->revealSelectedFile();
    EXPECT_TRUE(revealed.last().endsWith("/skills/pkg/big.txt"));
    ASSERT_TRUE(model->navigate(LibrarySelection::skillFile("pkg", "logo.png")));
    EXPECT_EQ(editor()->fileError(), "'logo.png' is not a readable UTF-8 text file.");
    EXPECT_EQ(editor()->fileDraft(), "");

    ASSERT_TRUE(model->navigate(LibrarySelection::skill("nobody")));
    EXPECT_TRUE(editor()->showsNotFound());
}

TEST_F(SkillsHomeGuiTest, ASkillMdLinkedOutOfItsFolderIsNeverShown)
{
    SkillsScreenFixture::saveSkill("leaky", "Leaky");
    const QString outside = QFileInfo(SkillStore::skillsRoot()).absolutePath() + "/../passwd-copy";
    writeFile(outside, "root:x:0:0:root:/root:/bin/bash\n");
    QFile::remove(SkillStore::skillFolder("leaky") + "/SKILL.md");
    ASSERT_TRUE(QFile::link(outside, SkillStore::skillFolder("leaky") + "/SKILL.md"));
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("leaky")));
    EXPECT_FALSE(editor()->showsNotFound());
    EXPECT_EQ(editor()->selectedRelativePath(), "SKILL.md");
    EXPECT_EQ(editor()->filePaneState(), "unavailable");
    EXPECT_EQ(editor()->previewUnavailable()->descriptionText(),
        "SKILL.md can't be shown because it is a link that leads outside its folder.");
    EXPECT_FALSE(editor()->findChild<CodeEditorView *>()->text().contains("root:x"));
    QDir().mkpath(TANDREL_BINARY_DIR "/screenshots");
    settle();
    home->grab().save(TANDREL_BINARY_DIR "/screenshots/skill-editor-linked-skill-md.png");
}

TEST_F(SkillsHomeGuiTest, SavingASkillWithAHugeFileKeepsTheWindowAnswering)
{
    SkillsScreenFixture::saveSkill("huge", "Huge");
    const QString folder = SkillStore::skillFolder("huge");
    // 4 GiB that take no disk: the package hash still reads every byte.
    QFile sparse(folder + "/disk.img");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(4LL * 1024 * 1024 * 1024));
    sparse.close();
    // Never opened by the hash: it would block a reader for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
    model->reloadSkills();
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("huge")));
    emit editor()->form()->nameEdited("Huge renamed");
    ASSERT_EQ(editor()->saveButton()->text(), "Save");

    // A timer on the GUI thread: its longest gap is how long the window froze.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    QStringList titlesSeen;
    QTimer heartbeat;
    heartbeat.setInterval(20);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
        if (!titlesSeen.contains(editor()->saveButton()->text()))
            titlesSeen << editor()->saveButton()->text();
    });
    clock.start();
    heartbeat.start();
    editor()->saveButton()->click();
    const qint64 saveMs = clock.elapsed();
    heartbeat.stop();

    EXPECT_EQ(editor()->saveButton()->text(), "Saved");
    EXPECT_TRUE(titlesSeen.contains("Saving...")) << titlesSeen.join(',').toStdString();
    EXPECT_FALSE(titlesSeen.contains("Saved")) << "Saved showed before the hash was done";
    EXPECT_GT(ticks, 5) << "the save took " << saveMs << " ms";
    EXPECT_LT(longestGap, 1000) << "the window froze for " << longestGap << " ms of " << saveMs;
    const std::optional<Skill> stored = model->skill("huge");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->metadata.name, "Huge renamed");
    EXPECT_EQ(stored->metadata.packageHash, SkillStore::packageHash(folder));
}

TEST_F(SkillsHomeGuiTest, ActionsOfTheMoreMenu)
{
    saveSkill("pkg", "Deploy checklist", "---\nname: Deploy checklist\n---\nRun the deploy\n",
        [](SkillMetadata &m) { m.originProjectId = "gone"; });
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("pkg")));
    EXPECT_FALSE(editor()->publishAction()->isEnabled());
    EXPECT_FALSE(editor()->extractAction()->isEnabled());
    EXPECT_EQ(editor()->originLinks(), QStringList({ "Origin" }));

    emit editor()->fileEditor()->selectedTextChanged("  Run the deploy \n");
    EXPECT_TRUE(editor()->extractAction()->isEnabled());
    editor()->extractAction()->trigger();
    EXPECT_EQ(model->selection(), LibrarySelection::prompt("deploy-checklist-prompt"));
    const std::optional<Prompt> prompt = model->prompt("deploy-checklist-prompt");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->metadata.name, "Deploy checklist Prompt");
    EXPECT_EQ(prompt->body, "Run the deploy");
    EXPECT_EQ(prompt->metadata.originSkillSlug, "pkg");
    EXPECT_EQ(prompt->metadata.originRelativePath, "SKILL.md");

    ASSERT_TRUE(model->navigate(LibrarySelection::skill("pkg")));
    int published = 0;
    home->setPublishSheetFactory([&](const Skill &skill, std::function<void()> onPublished, QWidget *parent) {
        EXPECT_EQ(skill.metadata.slug, "pkg");
        ++published;
        onPublished();
        return new QDialog(parent);
    });
    EXPECT_TRUE(editor()->publishAction()->isEnabled());
    EXPECT_EQ(editor()->publishAction()->text(), "Publish to GitHub");
    editor()->publishAction()->trigger();
    EXPECT_EQ(published, 1);
    ASSERT_NE(editor()->publishSheet(), nullptr);
    editor()->publishSheet()->close();

    // The editor's own Delete drops the edits first: no question on the way out.
    emit editor()->form()->nameEdited("changed");
    QAction *remove = nullptr;
    for (QAction *action : editor()->moreMenu()->actions())
        remove = action->text() == "Delete Skill" ? action : remove;
    answers = { 1 };
    remove->trigger();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(SkillStore::loadSkill("pkg"));
    answers = { 0 };
    remove->trigger();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.last().startsWith("Delete "));
    EXPECT_FALSE(SkillStore::loadSkill("pkg"));
    EXPECT_TRUE(list()->statusText().startsWith("Deleted "));
    EXPECT_EQ(model->selection(), LibrarySelection::skillsLibrary());
}
