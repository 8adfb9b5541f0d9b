#include "UI/Skills/SectionTabs.h"

SectionTabs::SectionTabs(const QString &accessibleName, QWidget *parent)
    : QTabBar(parent)
{
    setAccessibleName(accessibleName);
    setExpanding(true);
    setDrawBase(false);
    setDocumentMode(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached by Tab like any control, not by a click alone.
    setFocusPolicy(Qt::StrongFocus);
}

int SectionTabs::addSection(const QString &title, const QIcon &icon)
{
    return icon.isNull() ? addTab(title) : addTab(icon, title);
}
