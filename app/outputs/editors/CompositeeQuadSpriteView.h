#pragma once
// The corner-pin editor of a layer's composition tab: the canvas as a grey rectangle with a
// margin of half its size around it, the layer's quad as an outline with a handle on each
// corner and, while three or more corners spanning both directions are selected, a resize box
// with four brackets. Clicks, the outline and rubber bands select corners (the selection is
// the vertex inspector's), drags move them with snapping, brackets scale them, arrow keys
// nudge them; zoom (capped) and a reset onto the whole canvas. Main thread only.

#include <mutex>
#include <optional>

#include "app/outputs/editors/QuadEditDrawing.h"
#include "app/outputs/editors/QuadEditGeometry.h"
#include "app/render/quads/CompositeeQuad.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteView.h"

class CompositeeQuadSpriteView : public KXSpriteView, public FormatSupplierConsumer {
    friend struct ::ObjectFactory;

public:
    static Ref<CompositeeQuadSpriteView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;

    void setCompQuad(const Ref<CompositeeQuad>& quad) { compQuad_ = quad; }
    Ref<CompositeeQuad> compQuad() const { return compQuad_.lock(); }
    // A size that is not finite or not positive is refused.
    void setLastCanvasSize(gfx::Size size);
    gfx::Size lastCanvasSize() const { return lastCanvasSize_; }

    void updateSprites() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void keyDown(const ui::Event& e) override;
    // Takes the clear, border and canvas colours of the nearest format supplier.
    void formatSupplierMayHaveChanged() override;

    void _pushSelectedVerticesToArray(const Ref<MutLockArray<CompositeeQuadVertex>>& array) const;
    void _updateResizeRect();
    void uninspectVertices();
    void zoomIn();
    void zoomOut();
    void _setZoom(float zoom);
    void _pushZoomToView();
    float zoomFactor() const { return zoomFactor_; }
    // Puts the quad on the whole canvas and tells its delegate.
    void resetButtonUsed(Object* sender = nullptr);
    void zoomInUsed(Object* = nullptr) { zoomIn(); }
    void zoomOutUsed(Object* = nullptr) { zoomOut(); }
    // The button models of zoom in, zoom out and reset, which a window shows as item controls
    // (a press from a receiver's thread acts on the main thread).
    const Ref<ButtonUIObject>& zoomInButton() const { return zoomInButton_; }
    const Ref<ButtonUIObject>& zoomOutButton() const { return zoomOutButton_; }
    const Ref<ButtonUIObject>& resetButton() const { return resetButton_; }
    void setButtonsDescription(const std::string& description);

    // Sprite actions and drawing.
    void bgSpriteAction(const Ref<KXSprite>& sprite);
    void quadSpriteAction(const Ref<KXSprite>& sprite);
    void handleSpriteAction(const Ref<KXSprite>& sprite);
    void resizeSpriteAction(const Ref<KXSprite>& sprite);
    void drawCanvasSprite(const Ref<KXSprite>& sprite);
    void drawQuadSprite(const Ref<KXSprite>& sprite);
    void drawHandleSprite(const Ref<KXSprite>& sprite);
    void drawResizeSprite(const Ref<KXSprite>& sprite);

    // For tests and the tab: the sprites in corner order top-left, top-right, bottom-left,
    // bottom-right, and the state the mouse rules keep.
    std::array<Ref<KXSprite>, 4> handleSprites() const { return {topLeft_, topRight_, botLeft_, botRight_}; }
    std::array<Ref<KXSprite>, 4> resizeSprites() const { return resizeSprites_; }
    Ref<KXSprite> canvasSprite() const { return canvasSprite_; }
    Ref<KXSprite> quadSprite() const { return quadSprite_; }
    gfx::Rect resizeRect() const { return resizeRect_; }
    gfx::Rect selectionRect() const { return selectionRect_; }
    std::optional<gfx::AffineTransform> trans() const;
    std::optional<gfx::AffineTransform> invTrans() const;

protected:
    explicit CompositeeQuadSpriteView(const gfx::Rect& frame) : KXSpriteView(frame) {}

private:
    Ref<CompositeeQuadVertex> vertexForHandle(const Ref<KXSprite>& sprite) const;
    void refillPressSelection();
    void placeResizeSprites(const std::optional<gfx::AffineTransform>& t);
    Ref<KXSprite> makeSprite(bool top, const gfx::Rect& r);

    WeakRef<CompositeeQuad> compQuad_;
    gfx::Size lastCanvasSize_;
    mutable std::mutex transLock_;
    std::optional<gfx::AffineTransform> trans_, invTrans_;
    float zoomFactor_ = 1.0f;
    Ref<KXSprite> bgSprite_, canvasSprite_, quadSprite_, topLeft_, topRight_, botLeft_, botRight_;
    Ref<MutLockArray<CompositeeQuadVertex>> selectedVerticesOnMD_;
    gfx::Rect selectionRect_, resizeRect_;
    std::array<Ref<KXSprite>, 4> resizeSprites_;
    NotificationToken redrawToken_;
    Ref<ButtonUIObject> zoomInButton_, zoomOutButton_, resetButton_;
    quadedit::EditorTheme theme_;
};
