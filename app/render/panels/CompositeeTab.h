#pragma once
// A layer's composition tab as a panel: the composition controller's own view (opacity,
// visibility, mode, crop, size and position, local presets). Main thread.

#include "app/render/panels/LayerWinUIController.h"

class CompositeeController;
class CompositeeControllerView;

JEXO_LAYER_TAB_INSPECTOR(CompositeeControllerInspector)

class CompositeeTab : public LayerWinUIController {
public:
    static Ref<CompositeeTab> initWithLayer(const Ref<Layer>& layer);
    Ref<InspectorObject> inspectorInstance() const override { return CompositeeControllerInspector::sharedInspector(); }
    // "<layer> Composition".
    void updateControllerTabTitle() override;
    Ref<CompositeeController> controller() const;
    Ref<CompositeeControllerView> controllerView() const { return controllerView_.lock(); }
    void setControllerView(const Ref<CompositeeControllerView>& view) { controllerView_ = view; }

protected:
    using LayerWinUIController::LayerWinUIController;
    friend struct ::ObjectFactory;
    std::string controlsKind() const override { return "Comp."; }

private:
    WeakRef<CompositeeControllerView> controllerView_;
};
