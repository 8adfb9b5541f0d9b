#include "Documents/SOPRecoveryStore.h"
#include "Library/ProjectStore.h"
#include "Library/Session.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Support/TempLibrary.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Storage/StorageRecordingRow.h"

#include <QAccessible>
#include <QCheckBox>
#include <QMenu>
#include <gtest/gtest.h>

// A name the user gave (a recording, a project step, a collection) is shown as
// typed in check boxes and menus, where Qt would read "&" as a mnemonic marker
// and drop it. What is shown is read as assistive technology reads it, which
// strips mnemonic markers the way the painted text does.
namespace {

QString shown(QObject *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QStringList shownItems(QMenu *menu)
{
    QStringList items;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    for (int index = 0; accessible && index < accessible->childCount(); ++index)
        items << accessible->child(index)->text(QAccessible::Name);
    return items;
}

class UserNamesShownWholeGuiTest : public ::testing::TestWithParam<const char *>
{
protected:
    QString name() const { return QString::fromUtf8(GetParam()); }
};

TEST_P(UserNamesShownWholeGuiTest, StorageRecordingCheckBox)
{
    Session session;
    session.id = QStringLiteral("20261201-090000-0a0b0c0d");
    session.name = name();
    StorageRecordingRow row(session);
    QCheckBox *check = row.findChild<QCheckBox *>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(shown(check), name());
}

TEST_P(UserNamesShownWholeGuiTest, DependencySheetCheckBox)
{
    tandrel::test::TempLibrary library;
    Project project = ProjectStore::createProject(QStringLiteral("Close the month"));
    ProjectStep earlier = ProjectStore::makeStep(name(), project);
    project.steps.append(earlier);
    ProjectStep later = ProjectStore::makeStep(QStringLiteral("Report"), project);
    project.steps.append(later);
    ProjectStore::save(project);
    PendingSaveCoordinator saves;
    LibraryModel model(&saves, SOPRecoveryStore(library.root() + QStringLiteral("/recovery/sops")));

    DependencyEditorSheet sheet(&model, { project.id, later.id }, StepSheetPresenter::sidebar);
    ASSERT_EQ(sheet.toggles().size(), 1);
    EXPECT_EQ(shown(sheet.toggles().first()), name());
}

TEST_P(UserNamesShownWholeGuiTest, CollectionPickMenu)
{
    EntryFieldsForm form(QStringLiteral("Skill name"), [this] { return QStringList { name(), "Work" }; });
    emit form.pickMenu()->aboutToShow();
    const QStringList items = shownItems(form.pickMenu());
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first(), name());
    // Choosing it takes the name itself, not its escaped form.
    form.pickMenu()->actions().first()->trigger();
    EXPECT_EQ(form.collectionDraft(), name());
}

INSTANTIATE_TEST_SUITE_P(Names, UserNamesShownWholeGuiTest,
    ::testing::Values("R&D", "Design & Dev", "&Start", "Q&&A", "Ends with &"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::to_string(info.index); });

} // namespace
