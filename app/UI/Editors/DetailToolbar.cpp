#include "UI/Editors/DetailToolbar.h"

#include "UI/Access/ToolbarFocus.h"

#include <QSizePolicy>
#include <QToolBar>
#include <QWidget>

namespace DetailToolbar {

QToolBar *create(QWidget *parent)
{
    auto *toolbar = new QToolBar(parent);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setMovable(false);
    ToolbarFocus::reachByTab(toolbar);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    return toolbar;
}

} // namespace DetailToolbar
