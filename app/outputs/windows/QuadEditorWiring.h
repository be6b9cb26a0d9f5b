#pragma once
// Connects the render layer to the corner-pin editors: a layer group's controller gets a group
// editor over its real sub-layers, compositors draw that editor's handles over their frames,
// a composition controller's quad editor view is a CompositeeQuadSpriteView, and inspected
// vertices open the vertex inspector's pane.

#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/render/controllers/CompositeeController.h"
#include "platform/ui/Window.h"

namespace quadediting {
// Installs LayerGroupController::groupEditorMaker, Compositor::quadUIDrawer,
// CompositeeController::quadEditorViewLoader and CompositeeQuadVertexInspector::paneShower (the
// vertex inspector's pane shows while vertices are inspected).
void install();

// The window of the quad overlay colour editor (the editor's "Colors..." button), shown and in
// front; nullptr when the editor cannot be made (off the main thread).
Ref<ui::Window> showQuadColorEditor();

// A composition tab's quad editor view as its controller drives it; the view ends with it.
// Shown, it sits in a scroll view of a window of its own with the zoom and reset buttons below;
// closing the window hides it until the next show.
class QuadSpriteViewEditor : public CompositeeQuadEditor {
public:
    QuadSpriteViewEditor();
    ~QuadSpriteViewEditor() override;
    void setCompQuad(const Ref<CompositeeQuad>& quad) override { view_->setCompQuad(quad); }
    void setLastCanvasSize(gfx::Size size) override { view_->setLastCanvasSize(size); }
    void quadChanged() override { view_->setSpritesNeedUpdate(true); }
    void uninspectVertices() override { view_->uninspectVertices(); }
    void show(const std::string& title) override;
    void setButtonsDescription(const std::string& description) override { view_->setButtonsDescription(description); }
    const Ref<CompositeeQuadSpriteView>& view() const { return view_; }
    // nullptr until first shown.
    const Ref<ui::Window>& window() const { return window_; }

private:
    Ref<CompositeeQuadSpriteView> view_;
    Ref<ui::Window> window_;
};
}  // namespace quadediting
