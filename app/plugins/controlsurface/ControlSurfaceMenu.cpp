#include "app/plugins/controlsurface/ControlSurfaceMenu.h"

namespace controlsurfacemenu {
namespace {
bool copySelected(UIBuilderView& v, ControlSurfaceView& c) { return c.copyItems(v.gridEditor().selection()); }

void deleteSelected(UIBuilderView& v, ControlSurfaceView& c) {
    const std::vector<std::string> selected = v.gridEditor().selection();
    v.gridEditor().deselectAll();
    c.deleteItems(selected);
    v.reload();
}

void pasteAndSelect(UIBuilderView& v, ControlSurfaceView& c) {
    const std::vector<std::string> made = c.pasteItems();
    v.reload();
    v.gridEditor().selectKeys(made);
    v.refreshGridEditing();
}
}  // namespace

Ref<ui::Menu> menuFor(const Ref<UIBuilderView>& view, const Ref<ControlSurfaceView>& canvas) {
    Ref<ui::Menu> menu = ui::Menu::initWithTitle("ASDF");
    menu->setAutoenablesItems(false);
    WeakRef<UIBuilderView> weakView = view;
    WeakRef<ControlSurfaceView> weakCanvas = canvas;
    using Work = void (*)(UIBuilderView&, ControlSurfaceView&);
    const auto item = [&](const char* title, Work work) {
        menu->addItemWithTitle(title, ui::Action([weakView, weakCanvas, work](Object*) {
                                   Ref<UIBuilderView> v = weakView.lock();
                                   Ref<ControlSurfaceView> c = weakCanvas.lock();
                                   if (v && c && !c->objectDeleted()) work(*v, *c);
                               }));
    };
    item("Cut Selected Items", [](UIBuilderView& v, ControlSurfaceView& c) {
        if (copySelected(v, c)) deleteSelected(v, c);
    });
    item("Copy Selected Items", [](UIBuilderView& v, ControlSurfaceView& c) { copySelected(v, c); });
    item("Paste Items", pasteAndSelect);
    item("Duplicate Selected Items", [](UIBuilderView& v, ControlSurfaceView& c) {
        if (copySelected(v, c)) pasteAndSelect(v, c);
    });
    menu->addSeparatorItem();
    item("Delete Selected Items", deleteSelected);
    return menu;
}

void install(const Ref<UIBuilderView>& view, const Ref<ControlSurfaceView>& canvas) {
    WeakRef<UIBuilderView> weakView = view;
    WeakRef<ControlSurfaceView> weakCanvas = canvas;
    view->setGridContextMenu([weakView, weakCanvas](const ui::Event& e) {
        Ref<UIBuilderView> v = weakView.lock();
        Ref<ControlSurfaceView> c = weakCanvas.lock();
        if (v && c && !c->objectDeleted()) menuFor(v, c)->popUpContextMenu(e, v.get());
    });
}
}  // namespace controlsurfacemenu
