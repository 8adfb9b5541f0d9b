#include "ReviewFixtures.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/WidgetFit.h"

#include "Model/LibraryModel.h"
#include "Skills/SkillQuarantineStore.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewDecisionBar.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/ReviewFindingsTab.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

// The review's header in the running application, at the window's default
// width (1344 px on a full-HD screen) and at its smallest: every count, the
// revision and the package folder read whole, wrapped onto more lines where
// the pane is narrow; what is shortened (a long folder) is whole in its tooltip.
namespace {

using namespace tandrel::test;

QList<SecurityFinding> findings(SecuritySeverity severity, int count)
{
    QList<SecurityFinding> list;
    list.reserve(count);
    for (int index = 0; index < count; ++index)
        list.append(
            findingRecord(severity, "remote-install-script", QStringLiteral("scripts/s%1.sh").arg(index),
                index + 1, "Downloads a script and pipes it into a shell."));
    return list;
}

// A big repository's review: counts of three and four digits.
ExternalSkillReview writeLargeReview()
{
    const QUuid id = QUuid::createUuid();
    const QString package = SkillQuarantineStore::root() + "/" + uuidText(id) + "/repo";
    writeFile(package, "SKILL.md", "---\nname: superpowers\ndescription: Many skills\n---\n# Superpowers\n");
    ExternalSkillReview review
        = reviewRecord("https://github.com/example-organisation/superpowers-skill-collection.git",
            ExternalSkillReviewStatus::quarantined, 0, package);
    review.id = id;
    review.resolvedRevision = QStringLiteral("35194e1d8e7b6a5f4e3d2c1b0a9f8e7d6c5b4a39");
    review.report.scannedAt = QDateTime::currentDateTimeUtc().addSecs(-26 * 3600);
    review.updatedAt = review.report.scannedAt;
    review.report.scannedFileCount = 1180;
    review.report.skippedBinaryFileCount = 1014;
    review.report.findings = findings(SecuritySeverity::critical, 1206)
        + findings(SecuritySeverity::high, 349) + findings(SecuritySeverity::notice, 130);
    review.overview = ReviewRepoOverview();
    review.overview->title = QStringLiteral("Superpowers");
    for (int index = 0; index < 114; ++index)
        review.overview->skillFilePaths.append(QStringLiteral("skills/s%1/SKILL.md").arg(index));
    SkillQuarantineStore::saveReviews({ review });
    return review;
}

class ReviewHeaderWholeX11Test : public ::testing::TestWithParam<int>
{
};

TEST_P(ReviewHeaderWholeX11Test, EveryLabelOfTheHeaderShowsWhole)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    const ExternalSkillReview review = writeLargeReview();

    LaunchedShell app;
    ASSERT_TRUE(app.launch(1344, 840));
    MainWindow *window = app.window;
    const int width = GetParam() > 0 ? GetParam() : window->minimumWidth();
    window->resize(width, 840);
    ASSERT_TRUE(app.browser->library()->navigate(LibrarySelection::installTargets()));
    SkillReviewDetailView *detail = app.browser->installTargets()->reviewDetail();
    ASSERT_TRUE(waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return window->width() == width; }, 5000));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    ReviewDetailHeader *header = detail->header();
    EXPECT_EQ(header->countTexts().mid(0, 6),
        QStringList({ "1206 critical", "349 high", "130 notices", "1180 scanned", "1014 skipped",
            "114 skill files" }));

    int labels = 0;
    for (QLabel *label : header->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        ++labels;
        // Whole inside every box it sits in, up to the header.
        bool inside = true;
        for (QWidget *box = label->parentWidget(); box; box = box->parentWidget()) {
            inside = inside && box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size()));
            if (box == header)
                break;
        }
        EXPECT_TRUE(labelShowsWhole(label) && inside)
            << "\"" << label->text().toStdString() << "\" " << label->width() << " px wide at a " << width
            << " px window";
        if (auto *elided = qobject_cast<ElidedLabel *>(label)) {
            EXPECT_EQ(elided->toolTip(), elided->fullText());
            if (elided == header->revisionLabel()) {
                EXPECT_EQ(elided->text(), elided->fullText()) << "the revision is cut at " << width;
            }
        }
    }
    EXPECT_EQ(labels, 11); // the address, its status, seven counts, revision and package
    for (QAbstractButton *button : header->findChildren<QAbstractButton *>()) {
        const QRect inHeader(button->mapTo(header, QPoint(0, 0)), button->size());
        EXPECT_TRUE(header->rect().contains(inHeader)) << button->text().toStdString() << " at " << width;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    // The findings list gives way, yet stays on screen below the header.
    EXPECT_LT(header->mapTo(window, QPoint(0, header->height())).y(), window->height() - 80);
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("review-header-%1").arg(width)));
}

// Reachable whole: scrolled into view as a user would, it lies inside the
// window and inside every scroll area it sits in.
::testing::AssertionResult reachableWhole(QWidget *widget)
{
    QWidget *window = widget->window();
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(parent))
            scroll->ensureWidgetVisible(widget, 0, 0);
    }
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        auto *scroll = qobject_cast<QScrollArea *>(parent);
        if (!scroll)
            continue;
        const QRect inViewport(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        if (!scroll->viewport()->rect().contains(inViewport))
            return ::testing::AssertionFailure()
                << "cut by a scroll area at " << inViewport.y() << "+" << inViewport.height() << " in "
                << scroll->viewport()->height();
    }
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!window->rect().contains(inWindow))
        return ::testing::AssertionFailure() << "outside the window";
    if (widget->height() < widget->minimumSizeHint().height())
        return ::testing::AssertionFailure()
            << widget->height() << " px high, needs " << widget->minimumSizeHint().height();
    return ::testing::AssertionSuccess();
}

QString named(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

// At the smallest window Tandrel allows (720 x 480) with four-digit counts:
// no row of the header is drawn over another or squeezed to no height, and
// every label and button of the header and the decision bar can be brought
// into view whole, the findings tab keeping room of its own.
TEST(ReviewHeaderAtMinimumX11Test, HeaderWholeAtMinimum)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    writeLargeReview();

    LaunchedShell app;
    ASSERT_TRUE(app.launch(1344, 840));
    MainWindow *window = app.window;
    const QSize smallest = window->minimumSize();
    EXPECT_EQ(smallest, QSize(720, 480));
    window->resize(smallest);
    ASSERT_TRUE(app.browser->library()->navigate(LibrarySelection::installTargets()));
    SkillReviewDetailView *detail = app.browser->installTargets()->reviewDetail();
    ASSERT_TRUE(waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return window->size() == smallest; }, 5000));
    detail->selectTab(SkillReviewTab::findings);
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    ReviewDetailHeader *header = detail->header();
    EXPECT_EQ(header->countTexts().mid(0, 3), QStringList({ "1206 critical", "349 high", "130 notices" }));

    QList<QWidget *> parts;
    for (QLabel *label : header->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            parts << label;
    }
    EXPECT_EQ(parts.size(), 11); // the address, its status, seven counts, revision and package
    for (QAbstractButton *button : header->findChildren<QAbstractButton *>())
        parts << button;
    // No two of them overlap (the counts over "Revision:" was the fault).
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRect a(parts[i]->mapTo(header, QPoint(0, 0)), parts[i]->size());
        EXPECT_TRUE(header->rect().contains(a)) << named(parts[i]).toStdString();
        for (qsizetype j = i + 1; j < parts.size(); ++j) {
            if (parts[i]->isAncestorOf(parts[j]) || parts[j]->isAncestorOf(parts[i]))
                continue;
            const QRect b(parts[j]->mapTo(header, QPoint(0, 0)), parts[j]->size());
            EXPECT_FALSE(a.intersects(b))
                << named(parts[i]).toStdString() << " over " << named(parts[j]).toStdString();
        }
    }
    ReviewDecisionBar *bar = detail->decisionBar();
    for (QWidget *button : { static_cast<QWidget *>(bar->keepButton()),
             static_cast<QWidget *>(bar->approveButton()), static_cast<QWidget *>(bar->rejectButton()) })
        parts << button;
    for (QWidget *part : parts) {
        EXPECT_TRUE(reachableWhole(part)) << named(part).toStdString();
        if (auto *label = qobject_cast<QLabel *>(part)) {
            EXPECT_TRUE(labelShowsWhole(label) || qobject_cast<ElidedLabel *>(label))
                << named(part).toStdString();
        }
    }
    EXPECT_GE(detail->findingsTab()->height(), 150) << "the findings keep room of their own";
    detail->scrollArea()->ensureWidgetVisible(header, 0, 0);
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("review-header-smallest-window")));
}

INSTANTIATE_TEST_SUITE_P(Widths, ReviewHeaderWholeX11Test, ::testing::Values(1344, 0),
    [](const ::testing::TestParamInfo<int> &info) {
        return info.param > 0 ? std::to_string(info.param) + "px" : std::string("smallest");
    });

} // namespace
