/*
 * Builds the context menu of a control surface's editing grid and answers a double click on an
 * item. install hooks both onto the view, and each context menu event builds a fresh menu through
 * menuFor. The actions take the selection from the view's grid editor and work on the canvas;
 * those that add or remove items then reload the view.
 */
#include "app/plugins/controlsurface/ControlSurfaceMenu.h"

#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"

namespace controlsurfacemenu {
namespace {
bool copySelected(UIBuilderView& v, ControlSurfaceView& c) { return c.copyItems(v.gridEditor().selection()); }

void deleteSelected(UIBuilderView& v, ControlSurfaceView& c) {
    // Copied out before deselectAll, which would otherwise empty the list deleteItems needs.
    const std::vector<std::string> selected = v.gridEditor().selection();
    v.gridEditor().deselectAll();
    c.deleteItems(selected);
    v.reload();
}

// Nothing on the pasteboard keeps the selection.
void pasteAndSelect(UIBuilderView& v, ControlSurfaceView& c) {
    const std::optional<std::vector<std::string>> made = c.pasteItems();
    if (!made) return;
    v.reload();
    // The view is reloaded before this so that the items just made are there to be selected.
    v.gridEditor().selectKeys(*made);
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
                                   // The action holds weak references, so a menu keeps neither
                                   // object alive; both are locked at the click, and a canvas
                                   // already deleted is left alone.
                                   Ref<UIBuilderView> v = weakView.lock();
                                   Ref<ControlSurfaceView> c = weakCanvas.lock();
                                   if (v && c && !c->objectDeleted()) work(*v, *c);
                               }));
    };
    item("Cut Selected Items", [](UIBuilderView& v, ControlSurfaceView& c) {
        // Deleting depends on copySelected answering true, so a failed copy removes nothing.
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
    view->setGridDoubleClick([weakCanvas](const std::string& key) {
        if (Ref<ControlSurfaceView> c = weakCanvas.lock(); c && !c->objectDeleted()) doubleClicked(*c, key);
    });
}

void doubleClicked(ControlSurfaceView& canvas, const std::string& key) {
    // A canvas that is not inspected is first inspected through its window, as the shared
    // inspector is asked for the item's row right after.
    if (!canvas.inspected())
        if (Ref<ControlSurface> surface = canvas.controlSurface())
            if (Ref<DragTabWindow> window = surface->dragTabWindow()) window->inspectSelectedController();
    ControlSurfaceViewInspector::shared()->scrollToAndSelectItemWithKey(key);
    // For an item of another kind both lookups give null, and selecting the row is all that
    // happens.
    if (Ref<SliderUIObject> slider = canvas.sliderForKey(key)) SliderUIObject::inspectThisObject(slider);
    if (Ref<ButtonUIObject> button = canvas.buttonForKey(key)) ButtonUIObject::inspectThisObject(button);
}
}  // namespace controlsurfacemenu
