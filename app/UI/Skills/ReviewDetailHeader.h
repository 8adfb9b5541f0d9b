#pragma once

#include "Skills/ExternalSkillReview.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QPushButton;
class WrappingLayout;

// The review detail's header: the address with its status, the scan counts
// with the scan time, the revision and package, and Rescan, Pull Fresh &
// Rescan and Reveal. It reports button presses; the detail runs them.
class ReviewDetailHeader : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewDetailHeader(QWidget *parent = nullptr);

    // `doing`: what the scan under way does, read on its busy buttons.
    void render(const ExternalSkillReview &review, bool isRescanning, const QString &doing = QString());

    ElidedLabel *addressLabel() const { return m_address; }
    QLabel *statusLabel() const { return m_status; }
    // The count labels' texts in order, the scan time last.
    QStringList countTexts() const;
    ElidedLabel *revisionLabel() const { return m_revision; }
    ElidedLabel *packageLabel() const { return m_package; }
    QPushButton *rescanButton() const { return m_rescan; }
    QPushButton *pullFreshButton() const { return m_pullFresh; }
    QPushButton *revealButton() const { return m_reveal; }

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    void rescanRequested();
    void pullFreshRequested();
    void revealRequested();

private:
    QLabel *m_statusIcon;
    ElidedLabel *m_address;
    QLabel *m_status;
    // Keeps each wrapping row as tall as its lines at the header's width.
    void fitWrappingRows();

    QWidget *m_countsBox;
    QList<QWidget *> m_wrappingRows;
    WrappingLayout *m_counts;
    ElidedLabel *m_revision;
    ElidedLabel *m_package;
    QPushButton *m_rescan;
    QPushButton *m_pullFresh;
    QPushButton *m_reveal;
};
