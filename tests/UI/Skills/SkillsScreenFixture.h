#pragma once

#include "Core/TandrelStorage.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tandrel::test {

// The skill and prompt screens on a real library: XDG_DATA_HOME points at a
// temp folder (no override), so the vault is <temp>/Tandrel/skills; a library
// model with its own pending-save coordinator.
class SkillsScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousOverride = TandrelStorage::overrideRoot();
        previousDataHome = qgetenv("XDG_DATA_HOME");
        TandrelStorage::setOverrideRoot(std::nullopt);
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        model = std::make_unique<LibraryModel>(
            &pendingSaves, SOPRecoveryStore(dataHome.path() + "/Tandrel/recovery/sops"));
    }
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget))
                widget->close();
        }
        model.reset();
        qputenv("XDG_DATA_HOME", previousDataHome);
        TandrelStorage::setOverrideRoot(previousOverride);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A vault skill saved through the store; the model reloads.
    Skill saveSkill(const QString &slug, const QString &name, const QString &body = QStringLiteral("body"),
        std::function<void(SkillMetadata &)> adjust = {})
    {
        Skill skill;
        skill.metadata.slug = slug;
        skill.metadata.name = name;
        if (adjust)
            adjust(skill.metadata);
        skill.body = body;
        const Skill saved = SkillStore::save(skill);
        model->reloadSkills();
        return saved;
    }

    // The vault index made unreadable: every save that would rewrite it fails.
    static void damageIndex() { writeFile(SkillStore::skillsRoot() + "/library.json", "{ not json"); }

    QTemporaryDir dataHome;
    PendingSaveCoordinator pendingSaves;
    std::unique_ptr<LibraryModel> model;
    std::optional<QString> previousOverride;
    QByteArray previousDataHome;
};

} // namespace tandrel::test
