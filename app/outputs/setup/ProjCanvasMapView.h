#pragma once
// The maps of the full-screen and advanced tabs: every display as a framed box, scaled to fit
// the view. The full-screen map numbers the displays, marks the main screen's menu bar, tints
// the full-screen windows red and outlines the fitted canvas in blue; the advanced map labels
// each display with its origin and size and frames every window of the list in red.

#include "app/outputs/setup/ProjCanvasAdvancedController.h"
#include "app/outputs/setup/ProjCanvasFullscreenController.h"
#include "platform/ui/View.h"

class ProjCanvasMapView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<ProjCanvasMapView> initWithFrame(const gfx::Rect& frame);

    void setFullscreenController(const Ref<ProjCanvasFullscreenController>& c) { fullscreenController_ = c; }
    void setAdvancedController(const Ref<ProjCanvasAdvancedController>& c) { advancedController_ = c; }
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

protected:
    explicit ProjCanvasMapView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    void drawFullscreenMap(const ProjCanvasFullscreenController& tab, gfx::Context& ctx);
    void drawAdvancedMap(const ProjCanvasAdvancedController& tab, gfx::Context& ctx);

    WeakRef<ProjCanvasFullscreenController> fullscreenController_;
    WeakRef<ProjCanvasAdvancedController> advancedController_;
};
