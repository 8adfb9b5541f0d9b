#pragma once

#include "Skills/SecurityFinding.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class UnavailableContentView;

// The selected finding explained: what the pattern is, why it can be
// dangerous, how to judge it, the scanner's own reason, context, detector
// and confidence. "Open in Files" asks to show the finding's file.
class FindingDetail : public QWidget
{
    Q_OBJECT

public:
    explicit FindingDetail(QWidget *parent = nullptr);

    void render(const std::optional<SecurityFinding> &finding);
    // The shown texts top to bottom (empty when nothing is selected).
    QStringList shownTexts() const;
    UnavailableContentView *emptyState() const { return m_empty; }
    QPushButton *openButton() const { return m_open; }
    bool showsFinding() const;

signals:
    void openRequested(const SecurityFinding &finding);

private:
    QStackedWidget *m_stack;
    UnavailableContentView *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QPushButton *m_open = nullptr;
};
