#include "Documents/NarrationSegmenter.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/SessionStore.h"

#include "DocumentTestSupport.h"
#include "Support/TempLibrary.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

constexpr double T0 = 1740837900.0;

void copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    }
}

// A capture folder as the application leaves it (tests/fixtures/Documents/refund-capture):
// meta.json, events.jsonl with click-screenshot annotations and an in-app pin that
// reached the log late, an extension click pin, typing into a password field.
TEST(SOPFixtureCaptureTest, ARefundCaptureReadsAsAProcedure)
{
    useUtcAndCLocale();
    TempLibrary library;
    const QString folder = SessionStore::folderFor(QStringLiteral("20250301-140500-5e1f0a2b"));
    copyFolder(goldenPath(QStringLiteral("refund-capture")), folder);
    const Session session = SessionStore::loadSession(folder);
    ASSERT_EQ(session.name, QStringLiteral("Issue a refund"));

    // What the capture's stop hands over: the narration's timed pieces, then the draft.
    NarrationSegmenter::build(session,
        { { 2.5, 1.5, QStringLiteral("Start from the orders list.") },
            { 7.5, 1.5, QStringLiteral("Open the order the customer wrote about.") },
            { 12.2, 1.0, QStringLiteral("This is the customer's name, check it matches the e-mail.") },
            { 15.5, 1.5, QStringLiteral("Refund is under the totals.") },
            { 17.0, 1.0, QStringLiteral("Type the amount from the ticket.") },
            { 25.2, 2.0, QStringLiteral("Confirm, and the order shows refunded.") },
            { 50.0, 3.0, QStringLiteral("Refunds over five hundred need a second approver.") } },
        T0, QString());
    const SOPDocument document = SOPDocBuilder::makeInitialDraft(session);

    QFile markdown(folder + QStringLiteral("/sop.md"));
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    expectGolden(QString::fromUtf8(markdown.readAll()), QStringLiteral("sop-refund-capture.md"));
    EXPECT_EQ(document.steps.size(), 8);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/browser/pins/pin-001-focus.png")));
}

} // namespace
