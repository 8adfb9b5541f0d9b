#include "UI/Editors/BrowserEvidenceView.h"

#include "Browser/BrowserEventStore.h"
#include "Browser/BrowserScreenshotPath.h"
#include "Core/TandrelLog.h"
#include "Documents/FeedbackDocBuilder.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Editors/BrowserEvidenceText.h"
#include "UI/Editors/CardFrame.h"
#include "UI/Editors/ThumbnailView.h"
#include "UI/Library/InlineMarkdown.h"
#include "UI/Library/LibraryStyle.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr double excludedOpacity = 0.55;
constexpr const char *rowTextProperty = "tandrelRowText";

QLabel *rowText(const QString &text, QWidget *parent, bool small, bool secondary, bool selectable = true)
{
    auto *label = new QLabel(text, parent);
    // Page text is shown as typed, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty(rowTextProperty, true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::caption(label);
    if (small)
        LibraryStyle::caption(label);
    if (secondary)
        LibraryStyle::setTone(label, LibraryStyle::Tone::secondary);
    return label;
}

QColor toneColour(BrowserEvidenceText::LevelTone tone, const QPalette &palette)
{
    switch (tone) {
    case BrowserEvidenceText::LevelTone::red:
        return QColor(0xd9, 0x30, 0x25);
    case BrowserEvidenceText::LevelTone::orange:
        return QColor(0xe0, 0x7b, 0x00);
    case BrowserEvidenceText::LevelTone::blue:
        return QColor(0x1f, 0x6f, 0xeb);
    case BrowserEvidenceText::LevelTone::secondary:
        break;
    }
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.62);
    return secondary;
}

QWidget *badge(const QString &text, const QColor &colour, double fillOpacity, QWidget *parent)
{
    auto *card = new CardFrame(fillOpacity, parent, 4);
    card->setTint(colour);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(6, 2, 6, 2);
    auto *label = new QLabel(text, card);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(rowTextProperty, true);
    LibraryStyle::caption(label);
    LibraryStyle::caption(label);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    layout->addWidget(label);
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return card;
}

} // namespace

BrowserEvidenceView::BrowserEvidenceView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *titleRow = new QHBoxLayout();
    auto *title = new QLabel(QStringLiteral("Browser Evidence"), this);
    LibraryStyle::headline(title);
    titleRow->addWidget(title);
    auto *chip = new CardFrame(0.15, this, 9);
    chip->setTint(palette().color(QPalette::Highlight));
    auto *chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(8, 2, 8, 2);
    chipLayout->setSpacing(4);
    auto *chipIcon = new QLabel(chip);
    chipIcon->setObjectName(QStringLiteral("modeChipIcon"));
    AccessibleKind::hideDecoration(chipIcon);
    m_modeChip = new QLabel(chip);
    m_modeChip->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(m_modeChip);
    LibraryStyle::caption(m_modeChip);
    QPalette accent = m_modeChip->palette();
    accent.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    m_modeChip->setPalette(accent);
    chipLayout->addWidget(chipIcon);
    chipLayout->addWidget(m_modeChip);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleRow->addWidget(chip);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    auto *caption = new QLabel(
        InlineMarkdown::toHtml(
            QStringLiteral("Toggle artifacts to control what lands in `request.md` and the CLI handoff.")),
        this);
    caption->setTextFormat(Qt::RichText);
    LibraryStyle::caption(caption);
    LibraryStyle::setTone(caption, LibraryStyle::Tone::secondary);
    layout->addWidget(caption);

    m_empty = new CardFrame(0.06, this);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(12, 12, 12, 12);
    auto *emptyTitle = new QLabel(QStringLiteral("No browser companion artifacts captured."), m_empty);
    LibraryStyle::setTone(emptyTitle, LibraryStyle::Tone::secondary);
    auto *emptyHint
        = new QLabel(QStringLiteral("Install the Tandrel browser companion, then use SOP Creator or "
                                    "Design & Dev to capture browser context."),
            m_empty);
    emptyHint->setWordWrap(true);
    LibraryStyle::caption(emptyHint);
    LibraryStyle::setTone(emptyHint, LibraryStyle::Tone::secondary);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyHint);
    layout->addWidget(m_empty);

    m_sections = new QWidget(this);
    m_sectionLayout = new QVBoxLayout(m_sections);
    m_sectionLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionLayout->setSpacing(8);
    layout->addWidget(m_sections);
    rebuildRows();
}

void BrowserEvidenceView::showSession(const Session &session)
{
    m_session = session;
    load();
}

void BrowserEvidenceView::load()
{
    m_evidence = FeedbackDocBuilder::readBrowserEvidence(m_session);
    m_exclusions = FeedbackDocBuilder::readExclusions(m_session);
    m_mode = BrowserEventStore(m_session.folder).readMode();
    rebuildRows();
}

QList<QCheckBox *> BrowserEvidenceView::switches() const
{
    QList<QCheckBox *> toggles;
    for (const Row &row : m_rows)
        toggles.append(row.toggle);
    return toggles;
}

QList<QStringList> BrowserEvidenceView::rowTexts() const
{
    QList<QStringList> texts;
    for (const Row &row : m_rows) {
        QStringList lines;
        for (const QLabel *label : row.widget->findChildren<QLabel *>()) {
            if (label->property(rowTextProperty).toBool())
                lines.append(label->text());
        }
        texts.append(lines);
    }
    return texts;
}

QStringList BrowserEvidenceView::sectionTitles() const
{
    return m_sectionTitles;
}

void BrowserEvidenceView::rebuildRows()
{
    m_modeChip->setText(QStringLiteral("Mode: ") + BrowserEvidenceText::modeLabel(m_mode));
    m_modeChip->parentWidget()->setToolTip(BrowserEvidenceText::modeTooltip(m_mode));
    m_modeChip->setToolTip(BrowserEvidenceText::modeTooltip(m_mode));
    if (auto *icon = m_modeChip->parentWidget()->findChild<QLabel *>(QStringLiteral("modeChipIcon")))
        icon->setPixmap(LibraryStyle::symbolPixmap(BrowserEvidenceText::modeSymbol(m_mode), 12));

    m_rows.clear();
    m_sectionTitles.clear();
    while (QLayoutItem *item = m_sectionLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool empty
        = m_evidence.pins.isEmpty() && m_evidence.console.isEmpty() && m_evidence.networkFailures.isEmpty();
    m_empty->setVisible(empty);
    m_sections->setVisible(!empty);
    if (empty)
        return;

    m_sectionLayout->addWidget(sectionHeader(QStringLiteral("Browser Captures"), m_evidence.pins.size()));
    if (m_evidence.pins.isEmpty()) {
        m_sectionLayout->addWidget(
            rowText(QStringLiteral("No browser captures."), m_sections, false, true, false));
    }
    for (const BrowserPin &pin : m_evidence.pins)
        m_sectionLayout->addWidget(pinRow(pin));
    if (!m_evidence.console.isEmpty()) {
        m_sectionLayout->addWidget(sectionHeader(QStringLiteral("Console"), m_evidence.console.size()));
        for (qsizetype i = 0; i < m_evidence.console.size(); ++i)
            m_sectionLayout->addWidget(consoleRow(i, m_evidence.console.at(i)));
    }
    if (!m_evidence.networkFailures.isEmpty()) {
        m_sectionLayout->addWidget(
            sectionHeader(QStringLiteral("Network Failures"), m_evidence.networkFailures.size()));
        for (qsizetype i = 0; i < m_evidence.networkFailures.size(); ++i)
            m_sectionLayout->addWidget(networkRow(i, m_evidence.networkFailures.at(i)));
    }
    refreshRowLooks();
}

QWidget *BrowserEvidenceView::sectionHeader(const QString &title, qsizetype count)
{
    m_sectionTitles.append(title + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'));
    auto *header = new QWidget(m_sections);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(6);
    auto *name = new QLabel(title, header);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto *number = new QLabel(QStringLiteral("(") + QString::number(count) + QLatin1Char(')'), header);
    LibraryStyle::caption(number);
    LibraryStyle::setTone(number, LibraryStyle::Tone::secondary);
    layout->addWidget(name, 0, Qt::AlignBaseline);
    layout->addWidget(number, 0, Qt::AlignBaseline);
    layout->addStretch(1);
    return header;
}

QCheckBox *BrowserEvidenceView::includeSwitch(ArtifactKind kind, qint64 key, bool included, QWidget *parent)
{
    auto *toggle = new QCheckBox(parent);
    toggle->setAccessibleName(QStringLiteral("Include"));
    toggle->setChecked(included);
    connect(toggle, &QCheckBox::toggled, this,
        [this, kind, key](bool checked) { setIncluded(kind, key, checked); });
    return toggle;
}

QWidget *BrowserEvidenceView::pinRow(const BrowserPin &pin)
{
    auto *card = new CardFrame(0.08, m_sections);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    auto *thumbnail = new ThumbnailView(QSize(120, 80), QStringLiteral("photo"), card);
    QString imagePath;
    if (pin.screenshotPath && !pin.screenshotPath->isEmpty()) {
        // The path comes from the page's side: only a screenshot Tandrel wrote
        // into this recording's folder is read, never through a link.
        if (const auto admitted = BrowserScreenshotPath::admitted(m_session.folder, *pin.screenshotPath))
            imagePath = m_session.filePath(*admitted);
    }
    thumbnail->setFile(imagePath);
    row->addWidget(thumbnail, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout();
    auto *title = new QLabel(BrowserEvidenceText::pinTitle(pin), card);
    title->setTextFormat(Qt::PlainText);
    title->setProperty(rowTextProperty, true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    const bool included = !m_exclusions.excludesPin(pin);
    QCheckBox *toggle = includeSwitch(ArtifactKind::pin, pin.index, included, card);
    titleRow->addWidget(toggle, 0, Qt::AlignTop);
    texts->addLayout(titleRow);
    if (pin.url && !pin.url->isEmpty())
        texts->addWidget(rowText(*pin.url, card, false, true));
    if (pin.selector && !pin.selector->isEmpty())
        texts->addWidget(rowText(QStringLiteral("Selector: ") + *pin.selector, card, false, true));
    if (pin.bounds)
        texts->addWidget(rowText(BrowserEvidenceText::viewportLine(*pin.bounds), card, false, true));
    if (!pin.computedStyles.isEmpty())
        texts->addWidget(rowText(BrowserEvidenceText::stylesLine(pin.computedStyles), card, false, true));
    texts->addStretch(1);
    row->addLayout(texts, 1);

    m_rows.append({ ArtifactKind::pin, pin.index, card, toggle });
    return card;
}

QWidget *BrowserEvidenceView::consoleRow(qsizetype position, const BrowserConsoleEvent &entry)
{
    auto *card = new CardFrame(0.06, m_sections);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    const QColor colour = toneColour(BrowserEvidenceText::consoleLevelTone(entry.level), palette());
    row->addWidget(badge(entry.level.toUpper(), colour, 0.20, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(rowText(entry.text, card, false, false));
    if (entry.source && !entry.source->isEmpty())
        texts->addWidget(rowText(*entry.source, card, true, true));
    row->addLayout(texts, 1);
    const bool included = !m_exclusions.excludesConsoleEntry(position);
    QCheckBox *toggle = includeSwitch(ArtifactKind::console, position, included, card);
    row->addWidget(toggle, 0, Qt::AlignTop);
    m_rows.append({ ArtifactKind::console, position, card, toggle });
    return card;
}

QWidget *BrowserEvidenceView::networkRow(qsizetype position, const BrowserNetworkFailure &failure)
{
    auto *card = new CardFrame(0.06, m_sections);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(badge(BrowserEvidenceText::networkBadge(failure), QColor(0xd9, 0x30, 0x25), 0.15, card), 0,
        Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(rowText(BrowserEvidenceText::networkURL(failure), card, false, false));
    if (failure.failureReason && !failure.failureReason->isEmpty())
        texts->addWidget(rowText(*failure.failureReason, card, true, true));
    row->addLayout(texts, 1);
    const bool included = !m_exclusions.excludesNetworkFailure(position);
    QCheckBox *toggle = includeSwitch(ArtifactKind::network, position, included, card);
    row->addWidget(toggle, 0, Qt::AlignTop);
    m_rows.append({ ArtifactKind::network, position, card, toggle });
    return card;
}

void BrowserEvidenceView::refreshRowLooks()
{
    for (const Row &row : m_rows) {
        const bool included = row.toggle->isChecked();
        auto *card = static_cast<CardFrame *>(row.widget);
        const double fill
            = row.kind == ArtifactKind::pin ? (included ? 0.08 : 0.03) : (included ? 0.06 : 0.02);
        card->setFillOpacity(fill);
        if (included) {
            card->setGraphicsEffect(nullptr);
        } else if (!card->graphicsEffect()) {
            auto *fade = new QGraphicsOpacityEffect(card);
            fade->setOpacity(excludedOpacity);
            card->setGraphicsEffect(fade);
        }
        if (row.kind == ArtifactKind::pin)
            row.toggle->setToolTip(included ? QStringLiteral("Included in request.md")
                                            : QStringLiteral("Excluded from request.md"));
    }
}

void BrowserEvidenceView::setPinIncluded(qint64 index, bool included)
{
    setIncluded(ArtifactKind::pin, index, included);
}

void BrowserEvidenceView::setConsoleIncluded(qint64 position, bool included)
{
    setIncluded(ArtifactKind::console, position, included);
}

void BrowserEvidenceView::setNetworkIncluded(qint64 position, bool included)
{
    setIncluded(ArtifactKind::network, position, included);
}

void BrowserEvidenceView::setIncluded(ArtifactKind kind, qint64 key, bool included)
{
    QSet<qint64> &set = kind == ArtifactKind::pin ? m_exclusions.pinIndices
        : kind == ArtifactKind::console           ? m_exclusions.consoleIndices
                                                  : m_exclusions.networkFailureIndices;
    const BrowserArtifactExclusions before = m_exclusions;
    if (included)
        set.remove(key);
    else
        set.insert(key);
    const bool stored = persist();
    if (!stored)
        m_exclusions = before;
    // The switches follow the state, also when a refused change put it back.
    for (const Row &row : m_rows) {
        if (row.kind != kind || row.key != key)
            continue;
        const QSignalBlocker blocker(row.toggle);
        row.toggle->setChecked(kind == ArtifactKind::pin ? !m_exclusions.pinIndices.contains(key)
                : kind == ArtifactKind::console          ? !m_exclusions.consoleIndices.contains(key)
                                                         : !m_exclusions.networkFailureIndices.contains(key));
    }
    refreshRowLooks();
    if (stored)
        emit requestRebuilt();
}

// False when nothing was written: context.json is there but unreadable, and
// it may hold the AI brief that a rebuild would replace with a skeleton; or the
// two files could not be written (briefNotWritten says why).
bool BrowserEvidenceView::persist()
{
    const QString contextPath = m_session.filePath(QStringLiteral("context.json"));
    if (QFileInfo::exists(contextPath) && !FeedbackDocBuilder::readContext(m_session)) {
        TandrelLog::line(
            QStringLiteral("browser evidence choice not stored: context.json of %1 cannot be read")
                .arg(m_session.id));
        return false;
    }
    // One build writes the choice into context.json and leaves the excluded
    // artifact out of request.md, both files together.
    if (const std::optional<QString> notWritten
        = FeedbackDocBuilder::build(m_session, std::nullopt, m_exclusions)) {
        emit briefNotWritten(QStringLiteral("Couldn't store the choice: ") + *notWritten
            + QStringLiteral(". request.md and context.json were left as they were."));
        return false;
    }
    return true;
}
