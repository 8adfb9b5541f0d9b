#include "UI/Shell/RecordingStatusBarView.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Input/ButtonShortcut.h"
#include "UI/Shell/PulsingDot.h"
#include "UI/Shell/RecordingStatusViewModel.h"
#include "UI/Shell/RoundedWindowShape.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QKeySequence stopKeys(Qt::CTRL | Qt::ALT | Qt::Key_Period);
}

RecordingStatusBarView::RecordingStatusBarView(RecordingStatusViewModel *model, QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::X11BypassWindowManagerHint)
    , m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Tandrel recording"));
    AccessibleKind::setRole(this, QAccessible::Window);
    setFixedSize(barWidth, barHeight);
    RoundedWindowShape::apply(this, cornerRadius);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    column->addLayout(row);

    m_dot = new PulsingDot(this);
    AccessibleKind::hideDecoration(m_dot);
    m_kindIcon = new QLabel(this);
    AccessibleKind::hideDecoration(m_kindIcon);
    m_kind = new QLabel(this);
    QFont semibold = m_kind->font();
    semibold.setWeight(QFont::DemiBold);
    m_kind->setFont(semibold);
    m_kind->setAccessibleDescription(QStringLiteral("What is being recorded"));
    m_badge = new QLabel(this);
    QFont small = semibold;
    small.setPointSizeF(std::max(7.0, semibold.pointSizeF() * 0.85));
    m_badge->setFont(small);
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: palette(highlight); background: rgba(48, 120, "
                                          "220, 46); border-radius: 7px; padding: 2px 6px; }"));
    m_elapsed = new QLabel(this);
    m_elapsed->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_elapsed->setMinimumWidth(44);
    m_elapsed->setAccessibleDescription(QStringLiteral("Time recorded"));

    m_show = new QToolButton(this);
    m_show->setAutoRaise(true);
    m_show->setIcon(SymbolIcon::icon(QStringLiteral("macwindow")));
    m_show->setToolTip(QStringLiteral("Bring the Tandrel window forward without stopping."));
    m_show->setAccessibleName(QStringLiteral("Bring Tandrel Forward"));
    // Reachable by a screen reader's keys; a click never takes the focus (the
    // bar's window refuses it, so the recorded application keeps it).
    m_show->setFocusPolicy(Qt::TabFocus);

    m_stop = new QPushButton(this);
    m_stop->setFont(semibold);
    m_stop->setFocusPolicy(Qt::TabFocus);
    ButtonShortcut::attachApplicationWide(m_stop, stopKeys);
    m_stop->setStyleSheet(QStringLiteral(
        "QPushButton { background: #d93025; color: white; border-radius: 5px; padding: 2px 10px; }"
        "QPushButton:disabled { background: rgba(217, 48, 37, 110); }"));

    row->addWidget(m_dot);
    row->addWidget(m_kindIcon);
    row->addWidget(m_kind);
    row->addWidget(m_badge);
    row->addWidget(m_elapsed);
    row->addStretch(1);
    row->addWidget(m_show);
    row->addWidget(m_stop);

    m_status = new QLabel(this);
    m_status->setFont(small);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setVisible(false);
    column->addWidget(m_status);

    connect(m_stop, &QPushButton::clicked, this, &RecordingStatusBarView::stopClicked);
    connect(m_show, &QToolButton::clicked, this, &RecordingStatusBarView::showClicked);
    connect(m_model, &RecordingStatusViewModel::changed, this, &RecordingStatusBarView::refresh);
    refresh();
}

void RecordingStatusBarView::refresh()
{
    m_dot->setActive(!m_model->isStopping);
    m_kindIcon->setPixmap(SymbolIcon::icon(m_model->kindIcon).pixmap(14, 14));
    m_kind->setText(m_model->kindLabel);
    m_badge->setVisible(m_model->browserModeLabel.has_value());
    m_badge->setText(m_model->browserModeLabel.value_or(QString()));
    m_elapsed->setText(RecordingStatusViewModel::formattedElapsed(m_model->elapsedSeconds));
    if (m_model->isStopping) {
        m_stop->setText(QStringLiteral("Finishing…"));
        m_stop->setToolTip(QStringLiteral("Tandrel is finishing this recording."));
        m_stop->setIcon(SymbolIcon::icon(QStringLiteral("hourglass")));
    } else {
        m_stop->setText(QStringLiteral("Stop"));
        m_stop->setToolTip(QStringLiteral("Stop recording and save it (%1).")
                               .arg(stopKeys.toString(QKeySequence::NativeText)));
        m_stop->setIcon(SymbolIcon::icon(QStringLiteral("stop.fill")));
    }
    m_stop->setEnabled(!m_model->isStopping);
    // The bar grows by one line whenever it has something to say; a long line
    // is cut to the bar's width and shown whole in the tooltip.
    const QString line = m_model->statusLine;
    const bool showsStatus = !line.isEmpty();
    const int lineWidth = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    const QString elided = m_status->fontMetrics().elidedText(line, Qt::ElideRight, lineWidth);
    m_status->setText(elided);
    m_status->setToolTip(elided == line ? QString() : line);
    m_status->setVisible(showsStatus);
    const int height = showsStatus ? barHeight + layout()->spacing()
            + std::max(m_status->sizeHint().height(), m_status->fontMetrics().height())
                                   : barHeight;
    if (size() != QSize(barWidth, height)) {
        setFixedSize(barWidth, height);
        // The shape cut for the old size would hide the new line.
        RoundedWindowShape::apply(this, cornerRadius);
    }
}

QString RecordingStatusBarView::fullStatusText() const
{
    return m_status->isVisibleTo(this) ? m_model->statusLine : QString();
}

QString RecordingStatusBarView::elapsedText() const
{
    return m_elapsed->text();
}

QString RecordingStatusBarView::kindText() const
{
    return m_kind->text();
}

QString RecordingStatusBarView::badgeText() const
{
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

QString RecordingStatusBarView::statusText() const
{
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

bool RecordingStatusBarView::isDotActive() const
{
    return m_dot->isActive();
}

void RecordingStatusBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94);
    painter.fillPath(shape, fill);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.08);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

void RecordingStatusBarView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void RecordingStatusBarView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}
