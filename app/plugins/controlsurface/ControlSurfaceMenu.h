#pragma once
// The context menu of a control surface's canvas in grid editing: "Cut Selected Items", "Copy
// Selected Items", "Paste Items", "Duplicate Selected Items" and "Delete Selected Items" on the
// view's selection; pasted and duplicated items are selected. Main thread.

#include "app/effects/views/UIBuilderView.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "platform/ui/Menu.h"

namespace controlsurfacemenu {
Ref<ui::Menu> menuFor(const Ref<UIBuilderView>& view, const Ref<ControlSurfaceView>& canvas);
// Gives the view its context menu, and its double click: the surface inspected (when it is
// not), the item's row selected in "Control Surface Options" and a slider or button inspected.
void install(const Ref<UIBuilderView>& view, const Ref<ControlSurfaceView>& canvas);
void doubleClicked(ControlSurfaceView& canvas, const std::string& key);
}  // namespace controlsurfacemenu
