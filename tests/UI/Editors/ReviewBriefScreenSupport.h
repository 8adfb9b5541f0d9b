#pragma once

#include "Capture/CaptureCoordinator.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/FeedbackReviewBriefBuilder.h"
#include "Documents/SOPRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "UI/Editors/FeedbackDetailPresenter.h"

#include "Documents/ReviewFixtureSupport.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/TempLibrary.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

namespace tandrel::test {

inline constexpr auto webBriefID = "20250301-140500-7c3e9d21";
inline constexpr auto plainBriefID = "20250302-093000-1a2b3c4d";

// Answers the review brief screen's questions as the test says and records them.
class ScriptedFeedbackPresenter final : public FeedbackDetailPresenter
{
public:
    std::optional<QString> askName(QWidget *, const QString &initial) override
    {
        nameInitials << initial;
        return newName;
    }
    bool confirmDelete(QWidget *, const QString &displayName) override
    {
        deleteTitles << displayName;
        return confirm;
    }
    bool confirmOverwrite(QWidget *, const QString &path) override
    {
        overwriteAsked << path;
        return overwrite;
    }
    void openFile(const QString &path) override { opened << path; }
    void revealInFiles(const QString &path) override { revealed << path; }
    void openLink(const QUrl &url) override { links << url; }

    std::optional<QString> newName;
    bool confirm = true;
    bool overwrite = false;
    QStringList overwriteAsked;
    QStringList nameInitials;
    QStringList deleteTitles;
    QStringList opened;
    QStringList revealed;
    QList<QUrl> links;
};

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline void writePNG(const QString &path, QColor colour = Qt::darkCyan, QSize size = QSize(64, 40))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// A temporary library with the two review fixtures built by the real
// FeedbackDocBuilder, a library model over it and a coordinator whose review
// brief builder is the real one.
class ReviewBriefScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CaptureSources sources = fakes.sources();
        fakes.reviewBriefs = nullptr;
        sources.reviewBriefs = std::make_unique<FeedbackReviewBriefBuilder>();
        coordinator = std::make_unique<CaptureCoordinator>(
            std::move(sources), std::make_unique<FakeSessionDocumentBuilders>());
        web = builtBrief("ReviewWebSession", QString::fromLatin1(webBriefID));
        plain = builtBrief("ReviewPlainSession", QString::fromLatin1(plainBriefID));
        library = std::make_unique<LibraryModel>(
            &pending, SOPRecoveryStore(temp.root() + QStringLiteral("/recovery/sops")));
    }

    static Session builtBrief(const QString &fixture, const QString &id)
    {
        Session session = copyReviewFixture(fixture, id);
        FeedbackDocBuilder::build(session, std::nullopt);
        return session;
    }

public:
    TempLibrary temp;
    CaptureFakes fakes;
    std::unique_ptr<CaptureCoordinator> coordinator;
    PendingSaveCoordinator pending;
    std::unique_ptr<LibraryModel> library;
    std::shared_ptr<ScriptedFeedbackPresenter> presenter = std::make_shared<ScriptedFeedbackPresenter>();
    Session web;
    Session plain;
};

} // namespace tandrel::test
