#include "UI/Editors/ScreenshotStrip.h"

#include "UI/Editors/ReviewBriefFolder.h"
#include "UI/Editors/ThumbnailView.h"
#include "UI/Library/LibraryStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr QSize thumbnailSize(180, 112);

} // namespace

ScreenshotStrip::ScreenshotStrip(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title = new QLabel(this);
    LibraryStyle::headline(m_title);
    layout->addWidget(m_title);

    auto *scroller = new QScrollArea(this);
    scroller->setAccessibleName(QStringLiteral("Screenshots"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setWidgetResizable(true);
    m_cells = new QWidget(scroller);
    m_cellLayout = new QHBoxLayout(m_cells);
    m_cellLayout->setContentsMargins(0, 2, 0, 2);
    m_cellLayout->setSpacing(10);
    m_cellLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cellLayout->addStretch(1);
    scroller->setWidget(m_cells);
    // The thumbnails, their captions and room for the horizontal scroller.
    scroller->setFixedHeight(thumbnailSize.height() + 4 + fontMetrics().height() + 4
        + scroller->horizontalScrollBar()->sizeHint().height() + 6);
    layout->addWidget(scroller);
    setVisible(false);
}

QStringList ScreenshotStrip::captions() const
{
    QStringList texts;
    for (const QLabel *caption : m_captions)
        texts.append(caption->text());
    return texts;
}

void ScreenshotStrip::showSession(const Session &session)
{
    const QStringList files
        = session.folder.isEmpty() ? QStringList() : ReviewBriefFolder::screenshotFiles(session);
    const bool webPins = session.kind == SessionKind::webFeedback;
    setVisible(!files.isEmpty());
    if (files == m_files && webPins == m_webPins)
        return;
    m_files = files;
    m_webPins = webPins;
    m_title->setText(webPins ? QStringLiteral("Web Pins") : QStringLiteral("Click Screenshots"));

    while (m_cellLayout->count() > 1)
        delete m_cellLayout->takeAt(0);
    for (QWidget *cell : m_cells->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete cell;
    m_thumbnails.clear();
    m_captions.clear();

    for (qsizetype i = 0; i < files.size(); ++i) {
        auto *cell = new QWidget(m_cells);
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(4);
        auto *thumbnail = new ThumbnailView(thumbnailSize, QString(), cell);
        thumbnail->setFile(files.at(i));
        auto *caption = new QLabel(
            (webPins ? QStringLiteral("Pin ") : QStringLiteral("Click ")) + QString::number(i + 1), cell);
        LibraryStyle::caption(caption);
        LibraryStyle::setTone(caption, LibraryStyle::Tone::secondary);
        cellLayout->addWidget(thumbnail);
        cellLayout->addWidget(caption);
        m_cellLayout->insertWidget(m_cellLayout->count() - 1, cell);
        m_thumbnails.append(thumbnail);
        m_captions.append(caption);
    }
}
