#include "UI/Library/FullDiskNotice.h"

#include "Capture/CutShortCapture.h"
#include "Library/Session.h"
#include "UI/Library/LibraryStyle.h"

QString FullDiskNotice::text()
{
    return QStringLiteral(
        "This capture was cut short: the disk was full, so Tandrel stopped recording. What is here "
        "covers the recording up to that moment.");
}

FullDiskNotice::FullDiskNotice(QWidget *parent)
    : QLabel(text(), parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setContentsMargins(12, 8, 12, 8);
    setAccessibleName(QStringLiteral("Cut short: the disk was full"));
    LibraryStyle::callout(this);
    LibraryStyle::setTone(this, LibraryStyle::Tone::orange);
    hide();
}

void FullDiskNotice::follow(const Session &session, const CaptureCoordinator *coordinator)
{
    setVisible(CutShortCapture::reason(session, coordinator) == CutShortCapture::Reason::diskFull);
}
