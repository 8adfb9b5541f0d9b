#pragma once

#include "UI/Library/SidebarRow.h"

// A list model whose rows the sidebar's row painter can draw: it describes a
// row on demand and tells its kind without reading any file.
class SidebarRowSource
{
public:
    virtual ~SidebarRowSource() = default;

    virtual SidebarRow row(int index) const = 0;
    virtual SidebarRow::Kind kind(int index) const = 0;
};
