#include "UI/Library/SessionRow.h"

#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/LibraryStyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

SessionRow::SessionRow(const Session &session, const QString &icon, QWidget *parent)
    : QWidget(parent)
{
    setToolTip(QStringLiteral("Select this item. Right-click to rename or delete it."));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(8);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(LibraryStyle::symbolPixmap(icon, 14));
    symbol->setFixedWidth(16);
    layout->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(LibraryDisplayName::of(session), this);
    m_title->setTextFormat(Qt::PlainText);
    m_second = new QLabel(this);
    m_second->setTextFormat(Qt::PlainText);
    switch (secondLineKind(session)) {
    case SecondLine::archived:
        m_second->setText(QStringLiteral("Media archived"));
        LibraryStyle::caption(m_second);
        break;
    case SecondLine::id:
        m_second->setText(session.id);
        LibraryStyle::monospacedCaption(m_second);
        break;
    case SecondLine::relativeDate:
        m_second->setText(relativeDate(session.createdAt, QDateTime::currentDateTimeUtc()));
        LibraryStyle::caption(m_second);
        break;
    }
    LibraryStyle::setTone(m_second, LibraryStyle::Tone::secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_second);
    layout->addLayout(texts, 1);
    for (QLabel *label : findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString SessionRow::title() const
{
    return m_title->text();
}

QString SessionRow::secondLine() const
{
    return m_second->text();
}

SessionRow::SecondLine SessionRow::secondLineKind(const Session &session)
{
    if (!session.folder.isEmpty()
        && QFileInfo::exists(session.folder + QStringLiteral("/.tandrel-archive.json")))
        return SecondLine::archived;
    if (session.name && !session.name->isEmpty())
        return SecondLine::id;
    return SecondLine::relativeDate;
}

QString SessionRow::relativeDate(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = date.secsTo(now);
    const auto plural = [](qint64 n, const char *unit) {
        return QStringLiteral("%1 %2%3 ago")
            .arg(n)
            .arg(QLatin1String(unit))
            .arg(n == 1 ? QString() : QStringLiteral("s"));
    };
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return plural(seconds / 60, "minute");
    if (seconds < 86400)
        return plural(seconds / 3600, "hour");
    if (seconds < 7 * 86400)
        return plural(seconds / 86400, "day");
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}
