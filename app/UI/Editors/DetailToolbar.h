#pragma once

class QToolBar;
class QWidget;

// The toolbar of a document screen: fixed, text beside icons, and its
// actions pushed to the right edge by a leading spacer.
namespace DetailToolbar {
QToolBar *create(QWidget *parent);
}
