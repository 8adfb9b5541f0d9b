#include "UI/Editors/SOPPreviewStep.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Editors/FittedPicture.h"
#include "UI/Editors/SOPEditorText.h"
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

QFont scaled(QFont font, double factor, bool bold)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

SOPPreviewStep::SOPPreviewStep(const SOPStep &step, int number, const Session &session, QWidget *parent)
    : QFrame(parent)
    , m_number(number)
    , m_stepID(step.id)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout();
    header->setSpacing(10);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(SymbolIcon::icon(SOPEditorText::typeSymbol(step.type)).pixmap(20, 20));
    icon->setAccessibleName(QString()); // decorative
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto *stepNumber = text(QStringLiteral("Step %1").arg(number), this);
    stepNumber->setFont(scaled(stepNumber->font(), 0.85, true));
    stepNumber->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(stepNumber);
    m_title = text(SOPEditorText::nonEmpty(step.instruction).value_or(QStringLiteral("Untitled step")), this);
    m_title->setObjectName(QStringLiteral("stepTitle"));
    m_title->setFont(scaled(m_title->font(), 1.25, true));
    titles->addWidget(m_title);
    m_type = text(SOPEditorText::typeName(step.type), this);
    m_type->setFont(scaled(m_type->font(), 0.85, false));
    m_type->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(m_type);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    const QImage image = SOPEditorText::screenshotImage(step, session);
    if (!image.isNull()) {
        auto *picture = new FittedPicture(image, 420, this);
        picture->setObjectName(QStringLiteral("screenshot"));
        picture->setAccessibleName(QStringLiteral("Screenshot for step %1: ").arg(number) + step.instruction);
        layout->addWidget(picture);
    }
    if (const auto details = SOPEditorText::nonEmpty(step.details)) {
        auto *label = text(*details, this);
        label->setObjectName(QStringLiteral("details"));
        layout->addWidget(label);
    }

    const auto metadata = [&](const QString &label, const QString &value, const QString &symbol) {
        auto *row = new QHBoxLayout();
        auto *rowIcon = new QLabel(this);
        AccessibleKind::hideDecoration(rowIcon);
        rowIcon->setPixmap(SymbolIcon::icon(symbol).pixmap(12, 12));
        row->addWidget(rowIcon);
        auto *rowText = text(label + QStringLiteral(": ") + value, this);
        rowText->setObjectName(QStringLiteral("metadata"));
        rowText->setFont(scaled(rowText->font(), 0.85, false));
        rowText->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(rowText, 1);
        layout->addLayout(row);
    };
    QStringList context;
    if (const auto app = SOPEditorText::nonEmpty(step.app))
        context.append(*app);
    if (const auto window = SOPEditorText::nonEmpty(step.window))
        context.append(*window);
    if (!context.isEmpty())
        metadata(
            QStringLiteral("Context"), context.join(QStringLiteral(" \u2014 ")), QStringLiteral("macwindow"));
    if (const auto url = SOPEditorText::nonEmpty(step.url))
        metadata(QStringLiteral("URL"), *url, QStringLiteral("link"));
    if (step.timecode)
        metadata(QStringLiteral("Timecode"), SOPEditorText::formatSOPTimecode(*step.timecode),
            QStringLiteral("clock"));

    if (const auto narration = SOPEditorText::nonEmpty(step.narration)) {
        auto *box = new QFrame(this);
        box->setFrameShape(QFrame::StyledPanel);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 10, 10, 10);
        boxLayout->setSpacing(5);
        auto *heading = text(QStringLiteral("Narration"), box);
        heading->setFont(scaled(heading->font(), 1.0, true));
        boxLayout->addWidget(heading);
        auto *body = text(*narration, box);
        body->setObjectName(QStringLiteral("narration"));
        body->setForegroundRole(QPalette::PlaceholderText);
        boxLayout->addWidget(body);
        layout->addWidget(box);
    }
}

QString SOPPreviewStep::titleText() const
{
    return m_title->text();
}

QString SOPPreviewStep::typeText() const
{
    return m_type->text();
}

QStringList SOPPreviewStep::metadataRows() const
{
    QStringList rows;
    for (const QLabel *label : findChildren<QLabel *>(QStringLiteral("metadata")))
        rows.append(label->text());
    return rows;
}

bool SOPPreviewStep::showsScreenshot() const
{
    return findChild<FittedPicture *>(QStringLiteral("screenshot")) != nullptr;
}

QString SOPPreviewStep::screenshotAccessibleName() const
{
    const auto *label = findChild<FittedPicture *>(QStringLiteral("screenshot"));
    return label ? label->accessibleName() : QString();
}

QString SOPPreviewStep::detailsText() const
{
    const auto *label = findChild<QLabel *>(QStringLiteral("details"));
    return label ? label->text() : QString();
}

QString SOPPreviewStep::narrationText() const
{
    const auto *label = findChild<QLabel *>(QStringLiteral("narration"));
    return label ? label->text() : QString();
}
