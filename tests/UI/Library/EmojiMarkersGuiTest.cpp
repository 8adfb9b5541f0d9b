// The markers the documents carry (a note's 📝, among others) are drawn from a
// colour emoji font: a desktop without one shows empty boxes in their place.
#include "LibraryBrowserFixture.h"

#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionDetailView.h"

#include <QColor>
#include <QImage>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// Pixels of a clear colour: an empty box, like the text, is grey or black.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.hsvSaturation() > 60 && colour.value() > 60)
                ++count;
        }
    }
    return count;
}

class EmojiMarkersGuiTest : public tandrel::test::LibraryBrowserFixture
{
};

} // namespace

TEST_F(EmojiMarkersGuiTest, TheDraftDrawsATimelineNoteInColour)
{
    const Session session
        = writeSession(QStringLiteral("20260101-090000-aaaa0021"), SessionKind::workflow, 9000);
    writeFile(session.folder + QStringLiteral("/process.md"),
        QStringLiteral("## Timeline\n\n- 15:54:43 \U0001F4DD Screen recording started\n").toUtf8());
    model->reload();
    LibraryDetailView detail(model.get(), coordinator.get());
    detail.resize(900, 700);
    detail.show();
    ASSERT_TRUE(model->navigate(LibrarySelection::session(session.id)));
    QTextBrowser *draft = detail.sessionView()->draftView();
    ASSERT_TRUE(draft->toPlainText().contains(QStringLiteral("\U0001F4DD")));

    EXPECT_GE(colouredPixels(draft->viewport()->grab().toImage()), 10)
        << "the note's marker is not drawn in colour: is an emoji font (fonts-noto-color-emoji) installed?";
}
