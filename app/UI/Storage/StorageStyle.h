#pragma once

class QLabel;
class QWidget;

// Fonts and colours the storage screens share.
namespace StorageStyle {
void caption(QLabel *label);
void secondaryCaption(QLabel *label);
void headline(QLabel *label);
// A bar-coloured strip behind a banner.
void barBackground(QWidget *widget);
} // namespace StorageStyle
