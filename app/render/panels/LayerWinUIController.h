#pragma once
// The base of a layer's tabbed panels (source, effects, composition, group): a drag-tab panel
// that knows its layer (none for the canvas's own tabs) and shows the window's inspect button.
// Each tab class has one inspector that shows the tab's content while it is in no window; the
// inspector takes the inspected tab's title as its name. Main thread.

#include <atomic>
#include <functional>
#include <string>

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "platform/ui/InterfaceRegistry.h"

class Layer;
namespace ui {
class TextField;
}

// The width and height fields of a tab that sets a render size (outlets).
struct RenderSizeFields {
    Ref<ui::TextField> width, height;
    void show(gfx::Size size) const;
    // The two texts go to set; the fields then show the size taken.
    void apply(const std::function<void(const std::string&, const std::string&)>& set,
               const std::function<gfx::Size()>& taken) const;
};

class LayerWinUIController : public DragTabViewController, public InspectableObjectProtocol {
public:
    Ref<Layer> layer() const { return layer_.lock(); }
    bool isLayerPanel() const override { return true; }
    // The one inspector of the tab's class.
    Ref<InspectorObject> inspectorInstance() const override = 0;
    void prepareToBeDeleted() override;

    // The tab's title as the layer's name makes it.
    virtual void updateControllerTabTitle() = 0;
    // Shows the model's current values.
    virtual void refreshFromModel() {}
    void setControllerTabTitle(const std::string& title) override;
    // Taken out of its window, the tab shows in its inspector again.
    void postCloseWindowCallback() override { inspect(); }

    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    // Shows this tab in its class's inspector (nothing while it is in a window).
    void inspect();
    void uninspect();

protected:
    explicit LayerWinUIController(const Ref<Layer>& layer) : layer_(layer) { inspectButtonVisibility_ = true; }
    std::string layerNameOr(const std::string& none) const;
    // The word the tab's controls are described with ("Layer '<name>' <kind> Controls"); its
    // window-tab receiver is described below that. Empty: the receiver keeps its description.
    virtual std::string controlsKind() const { return ""; }

private:
    WeakRef<Layer> layer_;
    std::atomic<bool> inspected_{false};
};

// The inspector of one tab class: the panel inspector named after the inspected tab.
class LayerWinUIControllerInspector : public DragTabViewControllerInspector {
public:
    bool refresh() override;

protected:
    LayerWinUIControllerInspector() = default;
    friend struct ::ObjectFactory;
};

// The one inspector of a tab class I, made and registered with the inspector chain on first use.
template <class I>
Ref<InspectorObject> sharedTabInspector() {
    static const Ref<InspectorObject> inspector = [] {
        Ref<InspectorObject> made = I::template makeElement<I>();
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }();
    return inspector;
}

// Declares the inspector class of a tab class (derived from Base); JEXO_DEFINE_LAYER_TAB_INSPECTOR
// gives it the panel inspector's interface.
#define JEXO_TAB_INSPECTOR(Name, Base)                                                       \
    class Name : public Base {                                                               \
    public:                                                                                  \
        static Ref<InspectorObject> sharedInspector() { return sharedTabInspector<Name>(); } \
                                                                                             \
    protected:                                                                               \
        Name() = default;                                                                    \
        friend struct ::ObjectFactory;                                                       \
    };
#define JEXO_LAYER_TAB_INSPECTOR(Name) JEXO_TAB_INSPECTOR(Name, LayerWinUIControllerInspector)
#define JEXO_DEFINE_LAYER_TAB_INSPECTOR(Name) \
    JEXO_REGISTER_INTERFACE(Name, DragTabViewControllerInspector::buildInterface)
