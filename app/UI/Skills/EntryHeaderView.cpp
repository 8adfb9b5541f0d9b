#include "UI/Skills/EntryHeaderView.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/Announcer.h"
#include "UI/Access/StatusLine.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/SkillSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

EntryHeaderView::EntryHeaderView(MarkerStyle style, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 0);
    outer->setSpacing(6);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(layout);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new ElidedLabel(this, Qt::ElideRight);
    LibraryStyle::title2(m_title);
    titleRow->addWidget(m_title, 0);
    m_marker = new QWidget(this);
    auto *markerLayout = new QHBoxLayout(m_marker);
    markerLayout->setSpacing(4);
    auto *markerIcon = new QLabel(m_marker);
    AccessibleKind::hideDecoration(markerIcon);
    auto *markerText = new QLabel(QStringLiteral("Unsaved changes"), m_marker);
    LibraryStyle::caption(markerText);
    if (style == MarkerStyle::capsule) {
        markerLayout->setContentsMargins(8, 3, 8, 3);
        // A white disc with an orange mark: tinting the whole symbol white would hide the mark.
        QPixmap disc = SkillSymbols::tinted(QStringLiteral("exclamationmark.circle.fill"), 12, Qt::white);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SkillSymbols::orange(), 1.6));
        painter.drawLine(QPointF(6, 3), QPointF(6, 6.8));
        painter.drawPoint(QPointF(6, 9));
        painter.end();
        markerIcon->setPixmap(disc);
        m_marker->setObjectName(QStringLiteral("unsavedCapsule"));
        m_marker->setAttribute(Qt::WA_StyledBackground);
        m_marker->setStyleSheet(QStringLiteral(
            "#unsavedCapsule { background: #e07b00; border-radius: 9px; } QLabel { color: white; }"));
        m_marker->setToolTip(QStringLiteral("Press Ctrl+S or click Save to write changes to the vault."));
    } else {
        markerLayout->setContentsMargins(0, 0, 0, 0);
        markerIcon->setPixmap(
            SkillSymbols::tinted(QStringLiteral("exclamationmark.circle.fill"), 12, SkillSymbols::orange()));
        LibraryStyle::setTone(markerText, LibraryStyle::Tone::orange);
    }
    markerLayout->addWidget(markerIcon);
    markerLayout->addWidget(markerText);
    m_marker->hide();
    titleRow->addWidget(m_marker);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto *slugRow = new QHBoxLayout;
    slugRow->setSpacing(8);
    m_slug = new ElidedLabel(this, Qt::ElideMiddle);
    LibraryStyle::caption(m_slug);
    LibraryStyle::setTone(m_slug, LibraryStyle::Tone::secondary);
    slugRow->addWidget(m_slug);
    m_bundle = new QWidget(this);
    auto *bundleLayout = new QHBoxLayout(m_bundle);
    bundleLayout->setContentsMargins(0, 0, 0, 0);
    bundleLayout->setSpacing(4);
    auto *bundleIcon = new QLabel(m_bundle);
    AccessibleKind::hideDecoration(bundleIcon);
    bundleIcon->setPixmap(SkillSymbols::tinted(QStringLiteral("shippingbox"), 12, SkillSymbols::orange()));
    m_bundleText = new QLabel(m_bundle);
    m_bundleText->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(m_bundleText);
    LibraryStyle::setTone(m_bundleText, LibraryStyle::Tone::orange);
    bundleLayout->addWidget(bundleIcon);
    bundleLayout->addWidget(m_bundleText);
    m_bundle->hide();
    slugRow->addWidget(m_bundle);
    m_published = LibraryStyle::symbolLabel(
        QStringLiteral("globe"), QStringLiteral("Published"), LibraryStyle::Tone::green, this);
    m_published->hide();
    slugRow->addWidget(m_published);
    slugRow->addStretch(1);
    column->addLayout(slugRow);
    layout->addLayout(column, 1);

    m_favourite = new QPushButton(this);
    m_favourite->setCheckable(true);
    layout->addWidget(m_favourite, 0, Qt::AlignTop);
    // A line of its own under the title: a long reason (a path, the system's
    // words) wraps inside the pane instead of pushing past the window's edge.
    m_error = new StatusLine(this);
    outer->addWidget(m_error);
    m_announcer = new Announcer(this);
    connect(m_favourite, &QPushButton::clicked, this, &EntryHeaderView::favouriteToggled);
}

void EntryHeaderView::announce(const QString &message)
{
    m_announcer->announce(message);
}

void EntryHeaderView::setEntry(const EntryFields &fields)
{
    m_title->setFullText(fields.name.isEmpty() ? fields.slug : fields.name);
    const QString slug = QStringLiteral("Slug: ") + fields.slug;
    // Another entry: the last one's result is not this one's.
    if (m_slug->fullText() != slug && !m_error->isError())
        m_error->clear();
    m_slug->setFullText(slug);
    m_favourite->setChecked(fields.isFavourite);
    m_favourite->setText(fields.isFavourite ? QStringLiteral("Favourited") : QStringLiteral("Favourite"));
    m_favourite->setIcon(
        SymbolIcon::icon(fields.isFavourite ? QStringLiteral("star.fill") : QStringLiteral("star")));
}

void EntryHeaderView::setUnsaved(bool unsaved)
{
    m_marker->setVisible(unsaved);
    // A result stands until the next edit.
    if (unsaved && !m_error->isError())
        m_error->clear();
}

void EntryHeaderView::setSaveError(const std::optional<QString> &error)
{
    // Shown, spoken: a refresh that shows the same failure again stays quiet.
    if (error)
        m_error->report(*error, StatusLine::Kind::error, false);
    else if (m_error->isError())
        m_error->clear();
}

void EntryHeaderView::reportSaveError(const QString &error)
{
    m_error->report(error, StatusLine::Kind::error);
}

void EntryHeaderView::reportResult(const QString &result)
{
    m_error->report(result, StatusLine::Kind::result);
}

void EntryHeaderView::setSkillLabels(
    const std::optional<QString> &bundleText, const std::optional<QString> &publishedURL)
{
    m_bundleText->setText(bundleText.value_or(QString()));
    m_bundle->setVisible(bundleText.has_value());
    m_published->setToolTip(publishedURL.value_or(QString()));
    m_published->setVisible(publishedURL.has_value());
}

QString EntryHeaderView::titleText() const
{
    return m_title->fullText();
}

QString EntryHeaderView::slugText() const
{
    return m_slug->fullText();
}

bool EntryHeaderView::unsavedShown() const
{
    return !m_marker->isHidden();
}

QString EntryHeaderView::saveErrorText() const
{
    return m_error->isHidden() || !m_error->isError() ? QString() : m_error->fullText();
}

QLabel *EntryHeaderView::saveErrorLabel() const
{
    return m_error;
}

QString EntryHeaderView::bundleLabelText() const
{
    return m_bundle->isHidden() ? QString() : m_bundleText->text();
}

QString EntryHeaderView::publishedHelp() const
{
    return m_published->isHidden() ? QString() : m_published->toolTip();
}
