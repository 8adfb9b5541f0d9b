#include "UI/Editors/SOPPreview.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Editors/SOPEditorText.h"
#include "UI/Editors/SOPPreviewStep.h"
#include "UI/Icons/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *text(const QString &value, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *sectionHeading(const QString &value, QWidget *parent)
{
    auto *label = text(value, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// "play.rectangle" for a video, "waveform" for audio, else "doc.text".
QString sourceMediaIcon(const QString &label)
{
    if (label.contains(QStringLiteral("Video")))
        return QStringLiteral("play.rectangle");
    if (label.contains(QStringLiteral("Audio")))
        return QStringLiteral("waveform");
    return QStringLiteral("doc.text");
}

} // namespace

SOPPreview::SOPPreview(const Session &session, QWidget *parent)
    : QScrollArea(parent)
    , m_session(session)
{
    setAccessibleName(QStringLiteral("SOP preview"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The page wraps and scales to the pane's width; it only ever scrolls down.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDocument(std::nullopt);
}

void SOPPreview::setDocument(const std::optional<SOPDocument> &document)
{
    auto *page = new QWidget();
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget(page);
    column->setMaximumWidth(820);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    outer->addWidget(column, 1);
    outer->addStretch(0);

    if (!document) {
        auto *empty = new QWidget(column);
        empty->setMinimumHeight(320);
        auto *emptyLayout = new QVBoxLayout(empty);
        emptyLayout->setAlignment(Qt::AlignCenter);
        auto *icon = new QLabel(empty);
        AccessibleKind::hideDecoration(icon);
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.text")).pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(icon);
        auto *title = sectionHeading(QStringLiteral("No SOP Preview"), empty);
        title->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(title);
        auto *description = text(QStringLiteral("The canonical SOP document is unavailable."), empty);
        description->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(description);
        layout->addWidget(empty);
        setWidget(page);
        return;
    }

    auto *header = new QWidget(column);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    auto *title
        = text(SOPEditorText::nonEmpty(document->title).value_or(QStringLiteral("Untitled SOP")), header);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 2.0);
    large.setBold(true);
    title->setFont(large);
    headerLayout->addWidget(title);
    if (const auto purpose = SOPEditorText::nonEmpty(document->purpose)) {
        headerLayout->addWidget(sectionHeading(QStringLiteral("Purpose"), header));
        headerLayout->addWidget(text(*purpose, header));
    }
    layout->addWidget(header);

    if (QWidget *section = listSection(QStringLiteral("Prerequisites"), document->prerequisites, column))
        layout->addWidget(section);
    if (QWidget *section
        = listSection(QStringLiteral("Completion Criteria"), document->completionCriteria, column))
        layout->addWidget(section);

    auto *steps = new QWidget(column);
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(14);
    stepsLayout->addWidget(sectionHeading(QStringLiteral("Steps"), steps));
    // Numbers count the included steps only, so they run without gaps.
    int number = 0;
    for (const SOPStep &step : document->steps) {
        if (step.included)
            stepsLayout->addWidget(new SOPPreviewStep(step, ++number, m_session, steps));
    }
    if (number == 0) {
        auto *none = text(QStringLiteral("No included steps."), steps);
        none->setForegroundRole(QPalette::PlaceholderText);
        stepsLayout->addWidget(none);
    }
    layout->addWidget(steps);

    if (QWidget *section = listSection(QStringLiteral("Notes"), document->notes, column))
        layout->addWidget(section);
    if (QWidget *section = sourceMediaSection(document->sourceMedia, column))
        layout->addWidget(section);
    layout->addStretch(1);
    setWidget(page);
}

QWidget *SOPPreview::listSection(const QString &title, const QStringList &items, QWidget *parent) const
{
    QStringList shown;
    for (const QString &item : items) {
        if (const auto kept = SOPEditorText::nonEmpty(item))
            shown.append(*kept);
    }
    if (shown.isEmpty())
        return nullptr;
    auto *section = new QWidget(parent);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionHeading(title, section));
    for (const QString &item : shown) {
        auto *row = new QHBoxLayout();
        row->setSpacing(8);
        auto *bullet = text(QStringLiteral("\u2022"), section);
        bullet->setWordWrap(false);
        row->addWidget(bullet, 0, Qt::AlignTop);
        row->addWidget(text(item, section), 1);
        layout->addLayout(row);
    }
    return section;
}

QWidget *SOPPreview::sourceMediaSection(const SOPSourceMedia &media, QWidget *parent) const
{
    const std::pair<QString, std::optional<QString>> candidates[] = {
        { QStringLiteral("Walkthrough Video"), media.videoPath },
        { QStringLiteral("Narration Audio"), media.narrationAudioPath },
        { QStringLiteral("Narration Transcript"), media.transcriptPath },
    };
    QList<std::pair<QString, QString>> rows;
    for (const auto &[label, path] : candidates) {
        if (const auto kept = SOPEditorText::nonEmpty(path))
            rows.append({ label, *kept });
    }
    if (rows.isEmpty())
        return nullptr;
    auto *section = new QWidget(parent);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionHeading(QStringLiteral("Source Media"), section));
    for (const auto &[label, path] : rows) {
        auto *labelRow = new QHBoxLayout();
        auto *icon = new QLabel(section);
        icon->setObjectName(QStringLiteral("mediaIcon:") + sourceMediaIcon(label));
        icon->setPixmap(SymbolIcon::icon(sourceMediaIcon(label)).pixmap(14, 14));
        labelRow->addWidget(icon);
        auto *name = text(label, section);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        labelRow->addWidget(name, 1);
        layout->addLayout(labelRow);
        auto *pathLabel = text(path, section);
        QFont mono = QFont(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPointSizeF(name->font().pointSizeF() * 0.85);
        pathLabel->setFont(mono);
        pathLabel->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(pathLabel);
    }
    return section;
}

QList<SOPPreviewStep *> SOPPreview::cards() const
{
    return widget() ? widget()->findChildren<SOPPreviewStep *>() : QList<SOPPreviewStep *>();
}

QStringList SOPPreview::texts() const
{
    QStringList all;
    if (!widget())
        return all;
    for (const QLabel *label : widget()->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            all.append(label->text());
    }
    return all;
}
