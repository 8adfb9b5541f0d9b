#include "Library/SkillStore.h"
#include "Support/TempLibrary.h"
#include "UI/Skills/SkillFileIcons.h"
#include "UI/Skills/SkillNameOrder.h"
#include "UI/Skills/SkillNewPath.h"
#include "UI/Skills/SkillSourceGroups.h"
#include "UI/Skills/SkillsCatalog.h"
#include "UI/Skills/SkillsListRows.h"
#include "UI/Skills/SkillsQuery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// A skill record; later calls of the builder's setters fill in the rest.
struct SkillBuilder
{
    Skill skill;

    explicit SkillBuilder(const QString &slug, const QString &name = {})
    {
        skill.metadata.slug = slug;
        skill.metadata.name = name;
    }
    SkillBuilder &description(const QString &text) { return skill.metadata.description = text, *this; }
    SkillBuilder &tags(const QStringList &tags) { return skill.metadata.tags = tags, *this; }
    SkillBuilder &collection(const QString &name) { return skill.metadata.collection = name, *this; }
    SkillBuilder &bundle(const QString &name) { return skill.metadata.bundle = name, *this; }
    SkillBuilder &sourceLabel(const QString &label) { return skill.metadata.sourceLabel = label, *this; }
    SkillBuilder &sourcePath(const QString &path) { return skill.metadata.sourcePath = path, *this; }
    SkillBuilder &sourceRelativePath(const QString &path)
    {
        return skill.metadata.sourceRelativePath = path, *this;
    }
    SkillBuilder &session(const QString &id) { return skill.metadata.originSessionId = id, *this; }
    SkillBuilder &project(const QString &id) { return skill.metadata.originProjectId = id, *this; }
    SkillBuilder &favourite() { return skill.metadata.isFavourite = true, *this; }
    SkillBuilder &body(const QString &text) { return skill.body = text, *this; }
    operator Skill() const { return skill; }
};

QStringList slugs(const QList<Skill> &skills)
{
    QStringList result;
    for (const Skill &skill : skills)
        result << skill.metadata.slug;
    return result;
}

// The model's visible list: no source label, no bundle.
QList<Skill> visibleOf(const QList<Skill> &skills)
{
    QList<Skill> visible;
    for (const Skill &skill : skills) {
        if ((!skill.metadata.sourceLabel || skill.metadata.sourceLabel->trimmed().isEmpty())
            && !skill.metadata.bundle)
            visible << skill;
    }
    return visible;
}

SkillsCatalog catalogOf(const QList<Skill> &skills, const QStringList &bundles = {})
{
    return SkillsCatalog(skills, visibleOf(skills), bundles);
}

class SkillsListDerivation : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(SkillsListDerivation, QueryKeepsSkillsWhoseSearchedFieldsHoldTheNeedle)
{
    const QList<Skill> skills {
        SkillBuilder("pdf-tools", "Pdf Tools"),
        SkillBuilder("tagged", "Other").tags({ "misc", "pdf" }),
        SkillBuilder("writer", "Notes").tags({ "Writing" }),
        SkillBuilder("kit", "The PDF kit"),
        SkillBuilder("pdf-by-slug", "Nothing here"),
        SkillBuilder("by-path", "Path only").sourcePath("/tmp/pdf"),
        SkillBuilder("by-body", "Body only").body("all about pdf"),
        SkillBuilder("by-collection", "C").collection("Docs PDF"),
        SkillBuilder("by-bundle", "B").bundle("pdfs"),
        SkillBuilder("by-label", "L").sourceLabel("PDF shelf"),
        SkillBuilder("by-relative", "R").sourceRelativePath("x/pdf"),
        SkillBuilder("by-description", "D").description("Reads PDF forms"),
    };
    struct Case
    {
        QString query;
        QStringList expected;
    };
    const QList<Case> cases {
        { "PDF",
            { "pdf-tools", "tagged", "kit", "by-collection", "by-bundle", "by-label", "by-relative",
                "by-description" } },
        { "writ", { "writer" } },
        { " pdf", { "kit", "by-collection", "by-description" } },
        { "", slugs(skills) },
        { "   \t", slugs(skills) },
        { "\u2003", slugs(skills) },
        { "\n", {} },
        { "zzz", {} },
    };
    for (const Case &test : cases)
        EXPECT_EQ(slugs(SkillsQuery::apply(test.query, skills)), test.expected) << test.query.toStdString();
}

TEST_F(SkillsListDerivation, FilteringOpensSectionsOnlyForVisibleText)
{
    struct Case
    {
        QString query;
        bool hasFilter;
        bool isFiltering;
    };
    for (const Case &test : QList<Case> { { "", false, false }, { "  ", false, false }, { "\n", true, false },
             { " a ", true, true }, { "\t\u00a0", false, false } }) {
        EXPECT_EQ(SkillsQuery::hasFilter(test.query), test.hasFilter) << test.query.toStdString();
        EXPECT_EQ(SkillsQuery::isFiltering(test.query), test.isFiltering) << test.query.toStdString();
    }
}

TEST_F(SkillsListDerivation, ScopeTextsAndSelections)
{
    struct Case
    {
        SkillsScope scope;
        QString title;
        QString subtitle;
        QString emptyHeading;
    };
    const QList<Case> cases {
        { SkillsScope::all(), "Skills Library",
            "Your local vault. Edits stay in a draft until you press Save.", "No skills yet" },
        { SkillsScope::favourites(), "Favourites", "Skills you've starred for fast access.",
            "No favourites" },
        { SkillsScope::collection("Work"), "Work", "Skills in the Work collection.", "Empty collection" },
        { SkillsScope::tag("urgent"), "#urgent", "Skills tagged urgent.", "No skills with that tag" },
        { SkillsScope::bundle("Docs"), "Docs", "Sub-skills bundled under Docs on disk.", "No sub-skills" },
    };
    for (const Case &test : cases) {
        EXPECT_EQ(test.scope.title(), test.title);
        EXPECT_EQ(test.scope.subtitle(), test.subtitle);
        EXPECT_EQ(test.scope.emptyHeading(), test.emptyHeading);
    }
    EXPECT_NE(SkillsScope::collection("Work"), SkillsScope::collection("work"));
    EXPECT_EQ(SkillsScope::all(), SkillsScope::all());
    EXPECT_NE(SkillsScope::all(), SkillsScope::favourites());
    EXPECT_EQ(SkillsScope::forSelection(LibrarySelection::skillFile("a", "x.md")), SkillsScope::all());
    EXPECT_EQ(SkillsScope::forSelection(LibrarySelection::tag("t")), SkillsScope::tag("t"));
    EXPECT_EQ(SkillsScope::forSelection(LibrarySelection::promptsLibrary()), std::nullopt);
}

TEST_F(SkillsListDerivation, ScopesBundlesAndTheirQueries)
{
    // Newest first, as the model lists them.
    const QList<Skill> skills {
        SkillBuilder("alpha", "Alpha").bundle("Docs"),
        SkillBuilder("beta", "Beta").bundle("Docs"),
        SkillBuilder("fav", "Fav").favourite().collection("Work").tags({ "urgent" }),
        SkillBuilder("plain", "Plain").tags({ "urgent" }),
        SkillBuilder("imported", "Imported").sourceLabel("Claude").favourite(),
    };
    const SkillsCatalog catalog = catalogOf(skills, { "Docs" });
    EXPECT_EQ(slugs(catalog.filtered(SkillsScope::all(), "")), QStringList({ "fav", "plain" }));
    EXPECT_EQ(slugs(catalog.filtered(SkillsScope::favourites(), "")), QStringList({ "fav" }));
    EXPECT_EQ(slugs(catalog.filtered(SkillsScope::collection("Work"), "")), QStringList({ "fav" }));
    EXPECT_EQ(slugs(catalog.filtered(SkillsScope::tag("urgent"), "pla")), QStringList({ "plain" }));
    EXPECT_EQ(slugs(catalog.filtered(SkillsScope::tag("nobody"), "")), QStringList());
    EXPECT_EQ(slugs(catalog.filtered(SkillsScope::bundle("Docs"), "")), QStringList({ "alpha", "beta" }));
    EXPECT_EQ(catalog.filteredBundles(SkillsScope::all(), "alp"), QStringList({ "Docs" }));
    EXPECT_EQ(catalog.filteredBundles(SkillsScope::all(), "zzz"), QStringList());
    EXPECT_EQ(catalog.filteredBundles(SkillsScope::favourites(), ""), QStringList());

    // All sub-skills in bundles: bundle sections and no source section.
    const SkillsListSections onlyBundles
        = catalogOf(skills.mid(0, 2), { "Docs" }).sections(SkillsScope::all(), "");
    EXPECT_EQ(onlyBundles.bundles.size(), 1);
    EXPECT_TRUE(onlyBundles.groups.isEmpty());
    EXPECT_FALSE(onlyBundles.isEmpty());
    EXPECT_TRUE(catalogOf({}).sections(SkillsScope::all(), "").isEmpty());
    EXPECT_TRUE(catalog.sections(SkillsScope::favourites(), "zzz").isEmpty());
}

TEST_F(SkillsListDerivation, SourceGroupsAndTheirOrder)
{
    SkillBuilder newerNotes("notes-new", "Notes");
    newerNotes.session("s1");
    const QList<Skill> skills {
        SkillBuilder("b", "beta").session(""),
        newerNotes,
        SkillBuilder("gamma-x", "").project("p"),
        SkillBuilder("notes-old", "Notes").session("s2"),
        SkillBuilder("a", "Alpha").session("s3"),
        SkillBuilder("loose", "Loose one"),
    };
    const QList<SkillSourceGroup> groups = catalogOf(skills).filteredSourceGroups("");
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].id, "source:tandrel-created");
    EXPECT_EQ(groups[0].title, "Created In Tandrel");
    EXPECT_EQ(groups[0].icon, "wand.and.stars");
    EXPECT_EQ(slugs(groups[0].skills), QStringList({ "a", "b", "gamma-x", "notes-new", "notes-old" }));
    EXPECT_EQ(groups[1].id, "source:untracked");
    EXPECT_EQ(groups[1].subtitle, "Saved in the Tandrel vault without a recorded source package.");
    EXPECT_EQ(slugs(groups[1].skills), QStringList({ "loose" }));

    // The plain grouping agrees with the prepared one.
    const QList<SkillSourceGroup> plain = SkillSourceGroups::group(SkillsQuery::apply("", visibleOf(skills)));
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(slugs(plain[0].skills), slugs(groups[0].skills));

    // Only origins: one group; no skills: no group.
    EXPECT_EQ(catalogOf(skills.mid(0, 3)).filteredSourceGroups("").size(), 1);
    EXPECT_TRUE(catalogOf({}).filteredSourceGroups("").isEmpty());
}

TEST_F(SkillsListDerivation, SourceLabelKeys)
{
    struct Case
    {
        Skill skill;
        QString id;
        QString title;
        std::optional<QString> subtitle;
        QString icon;
        qint64 priority;
    };
    const QList<Case> cases {
        { SkillBuilder("a").sourceLabel(" Claude ").sourcePath("/p"), "source:claude", "Claude", "/p",
            "sparkles", 10 },
        { SkillBuilder("b").sourceLabel("codex").sourceRelativePath("r"), "source:codex", "codex", "r",
            "terminal", 20 },
        { SkillBuilder("c").sourceLabel("AGENTS"), "source:agents", "AGENTS", std::nullopt, "terminal", 30 },
        { SkillBuilder("d").sourceLabel("chatgpt APPS"), "source:chatgpt apps", "ChatGPT Apps", std::nullopt,
            "square.stack.3d.up", 40 },
        { SkillBuilder("e").sourceLabel("OpenAI developers"), "source:openai developers", "OpenAI Developers",
            std::nullopt, "square.stack.3d.up", 50 },
        { SkillBuilder("f").sourceLabel("build ios apps"), "source:build ios apps", "Build iOS Apps",
            std::nullopt, "folder", 100 },
        { SkillBuilder("g").sourceLabel("  ").project(""), "source:tandrel-created", "Created In Tandrel",
            "Skills captured or authored in this vault.", "wand.and.stars", 800 },
        { SkillBuilder("h"), "source:untracked", "Loose Skills",
            "Saved in the Tandrel vault without a recorded source package.", "tray.full", 900 },
    };
    for (const Case &test : cases) {
        const SkillSourceGroup::Key key = SkillSourceGroups::keyFor(test.skill);
        EXPECT_EQ(key.id, test.id);
        EXPECT_EQ(key.title, test.title);
        EXPECT_EQ(key.subtitle, test.subtitle) << test.id.toStdString();
        EXPECT_EQ(key.icon, test.icon);
        EXPECT_EQ(key.sortPriority, test.priority);
    }
}

TEST_F(SkillsListDerivation, NameOrderFollowsTheLocaleIgnoringCaseOnly)
{
    struct Case
    {
        Skill a;
        Skill b;
        bool aFirst;
        bool bFirst;
    };
    const QList<Case> cases {
        { SkillBuilder("x", "Skill 10"), SkillBuilder("y", "Skill 2"), true, false },
        { SkillBuilder("x", "alpha"), SkillBuilder("y", "Alpha"), false, false },
        { SkillBuilder("zeta", ""), SkillBuilder("y", "Beta"), false, true },
        { SkillBuilder("aaa", " "), SkillBuilder("y", "Beta"), true, false },
        { SkillBuilder("x", "Resume"), SkillBuilder("y", "Résumé"), true, false },
    };
    for (const Case &test : cases) {
        EXPECT_EQ(SkillNameOrder::skillOrder(test.a, test.b), test.aFirst)
            << test.a.metadata.name.toStdString();
        EXPECT_EQ(SkillNameOrder::skillOrder(test.b, test.a), test.bFirst)
            << test.b.metadata.name.toStdString();
    }
    const auto group = [](const QString &title, qint64 priority) {
        return SkillSourceGroup { title, title, std::nullopt, "folder", priority, {} };
    };
    EXPECT_TRUE(SkillNameOrder::sourceGroupOrder(group("Codex", 20), group("Agents", 30)));
    EXPECT_TRUE(SkillNameOrder::sourceGroupOrder(group("beta", 100), group("Gamma", 100)));
    EXPECT_FALSE(SkillNameOrder::sourceGroupOrder(group("Gamma", 100), group("beta", 100)));
    EXPECT_FALSE(SkillNameOrder::sourceGroupOrder(group("same", 100), group("Same", 100)));
}

TEST_F(SkillsListDerivation, PackageRowsFollowTheTreeAndWhatIsOpen)
{
    tandrel::test::TempLibrary library;
    Skill skill = SkillBuilder("pdf-tools", "Pdf Tools").body("---\nname: Pdf Tools\n---\n");
    SkillStore::save(skill);
    const QString folder = SkillStore::skillFolder("pdf-tools");
    QDir().mkpath(folder + "/references/deep");
    QDir().mkpath(folder + "/empty");
    for (const QString &name :
        QStringList { "notes.md", "references/api.md", "references/deep/x.json", ".hidden" }) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto rowsFor = [&](const SkillsListRows::Expansion &expansion, bool indent) {
        QList<SkillsListRow> rows;
        SkillsListRows::appendSkillRows(skill, indent, expansion, SkillsListRows::storeTree, rows);
        QStringList text;
        for (const SkillsListRow &row : rows) {
            if (row.kind == SkillsListRow::Kind::package) {
                text << "pkg:" + row.key + (row.isExpanded ? "+" : "-");
                continue;
            }
            text << QString("%1@%2%3 %4")
                        .arg(row.file.entry.relativePath)
                        .arg(row.file.depth)
                        .arg(row.file.hasChildren ? (row.file.isExpanded ? "+" : "-") : "")
                        .arg(SkillFileIcons::treeRowIcon(row.file.entry));
        }
        return text;
    };
    SkillsListRows::Expansion closed;
    EXPECT_EQ(rowsFor(closed, false), QStringList({ "pkg:pdf-tools-" }));
    SkillsListRows::Expansion open;
    open.skills = { "pdf-tools" };
    EXPECT_EQ(rowsFor(open, false),
        QStringList({ "pkg:pdf-tools+", "empty@1 folder", "references@1- folder",
            "SKILL.md@1 doc.badge.gearshape", "notes.md@1 doc.text" }));
    open.fileNodes = { "pdf-tools::references" };
    EXPECT_EQ(rowsFor(open, true),
        QStringList({ "pkg:pdf-tools+", "empty@2 folder", "references@2+ folder", "references/deep@3- folder",
            "references/api.md@3 doc.text", "SKILL.md@2 doc.badge.gearshape", "notes.md@2 doc.text" }));
    SkillsListRows::Expansion filtering;
    filtering.filtering = true;
    EXPECT_EQ(rowsFor(filtering, false).size(), 8);
}

TEST_F(SkillsListDerivation, SectionRowsAndHeaders)
{
    const QList<Skill> skills { SkillBuilder("alpha", "Alpha").bundle("Docs"),
        SkillBuilder("mine", "Mine").session("s"), SkillBuilder("loose", "Loose") };
    const SkillsCatalog catalog = catalogOf(skills, { "Docs" }); // the sections point into it
    const SkillsListSections sections = catalog.sections(SkillsScope::all(), "");
    const auto kinds = [](const QList<SkillsListRow> &rows) {
        QStringList text;
        for (const SkillsListRow &row : rows)
            text << QString("%1:%2:%3").arg(int(row.kind)).arg(row.key).arg(row.indent ? "i" : "");
        return text;
    };
    SkillsListRows::Expansion expansion;
    EXPECT_EQ(kinds(SkillsListRows::build(sections, expansion, {})),
        QStringList({ "0:Docs:", "1:source:tandrel-created:", "1:source:untracked:" }));
    expansion.bundles = { "Docs" };
    expansion.sources = { "source:untracked" };
    EXPECT_EQ(kinds(SkillsListRows::build(sections, expansion, {})),
        QStringList(
            { "0:Docs:", "2:alpha:i", "1:source:tandrel-created:", "1:source:untracked:", "2:loose:" }));
}

TEST_F(SkillsListDerivation, FileIcons)
{
    struct Case
    {
        SkillFileEntry entry;
        QString tree;
        QString editor;
    };
    const auto file = [](const QString &name, bool skill = false) {
        return SkillFileEntry { name, name, name, false, skill };
    };
    const auto folder = [](const QString &name, bool skill = false) {
        return SkillFileEntry { name, name, name, true, skill };
    };
    const QList<Case> cases {
        { folder("refs", true), "folder.badge.gearshape", "folder.badge.gearshape" },
        { folder("refs"), "folder", "folder.fill" },
        { file("SKILL.md", true), "doc.badge.gearshape", "doc.badge.gearshape" },
        { file("skill.md"), "doc.text", "doc.text" },
        { file("app.TS"), "chevron.left.forwardslash.chevron.right",
            "chevron.left.forwardslash.chevron.right" },
        { file("Logo.PNG"), "photo", "photo" },
        { file("font.woff2"), "textformat", "textformat" },
        { file("data.yml"), "curlybraces", "curlybraces" },
        { file("Makefile"), "doc", "doc" },
    };
    for (const Case &test : cases) {
        EXPECT_EQ(SkillFileIcons::treeRowIcon(test.entry), test.tree) << test.entry.name.toStdString();
        EXPECT_EQ(SkillFileIcons::editorRowIcon(test.entry), test.editor) << test.entry.name.toStdString();
    }
}

TEST_F(SkillsListDerivation, DefaultNewPath)
{
    const QList<SkillFileEntry> entries { { "references", "references", "/x/references", true, false },
        { "api.md", "references/api.md", "/x/references/api.md", false, false } };
    struct Case
    {
        QString fileName;
        QString selected;
        QString expected;
    };
    const QList<Case> cases {
        { "notes.md", "SKILL.md", "notes.md" },
        { "notes.md", "references", "references/notes.md" },
        { "references", "references", "references/references" },
        { "notes.md", "references/api.md", "references/notes.md" },
        { "notes.md", "README.md", "notes.md" },
        { "notes.md", "gone/old.md", "gone/notes.md" },
        { "notes.md", "/", "notes.md" },
    };
    for (const Case &test : cases)
        EXPECT_EQ(SkillNewPath::defaultNewPath(test.fileName, test.selected, entries), test.expected)
            << test.selected.toStdString();
}
