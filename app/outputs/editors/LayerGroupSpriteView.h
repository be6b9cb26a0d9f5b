#pragma once
// The editor in a layer group's tab: hosts its own group editor (LayerGroupSpriteManager) in
// zoomable view points, names what is under the pointer, and nudges the selected corners with
// the arrow keys. Other keys, and arrows with no corner selected, go to the application's key
// handling. Main thread only.

#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/editors/QuadEditDrawing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSpriteView.h"

class LayerGroupSpriteView : public KXSpriteView, public QuadEditorHost, public FormatSupplierConsumer {
    friend struct ::ObjectFactory;

public:
    static Ref<LayerGroupSpriteView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;

    Ref<LayerGroupSpriteManager> groupManager() const;
    // The group whose sub-layers are shown (the group controller's); zoom needs one.
    void setTarget(const std::shared_ptr<QuadEditTarget>& target);
    // False once deleted or when unchanged; a change redraws.
    bool setLastGroupSize(gfx::Size size);
    // 1 x 1 once deleted.
    gfx::Size lastGroupSize() const;
    void uninspectVertices();

    void updateSprites() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void keyDown(const ui::Event& e) override;
    // Takes the clear, border and canvas colours and the label text of the nearest supplier.
    void formatSupplierMayHaveChanged() override;
    void mouseDown(const ui::Event& e) override;
    void mouseEntered(const ui::Event& e) override;
    void mouseMoved(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    void zoomInUsed(Object* = nullptr);
    void zoomOutUsed(Object* = nullptr);

    // QuadEditorHost.
    gfx::Size editorFrameSize() const override { return frame().size; }
    gfx::Rect editorBounds() const override { return bounds(); }
    gfx::Rect editorVisibleRect() const override;
    uint32_t editorModifierFlags() const override { return modifierFlags(); }
    void editorNeedsRender() override;
    void editorPushZoom(float zoom) override;

protected:
    explicit LayerGroupSpriteView(const gfx::Rect& frame) : KXSpriteView(frame) {}

private:
    Ref<LayerGroupSpriteManager> manager_;
    NotificationToken redrawToken_;
    quadedit::EditorTheme theme_;
};
