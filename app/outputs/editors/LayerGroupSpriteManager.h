#pragma once
// The editing model of the corner pins of all direct sub-layers of a layer group (or of the
// canvas): five sprites per sub-layer (its outline and its four corner handles), laid out from
// the layers' quads or rectangles, a resize box around the selected corners with four
// handles, a rubber band and the name of what is under the pointer. Presses, drags and
// releases select corners (the selection is the vertex inspector's) and move or scale them.
//
// Without a host the sprites are in the group's pixels (the output windows' editor, laid out
// on render threads); with one they are in the host view's points, fitted with a margin of
// half the group on every side and zoomable.
//
// Layout, size changes and mouse actions run under one lock: the main thread takes it, render
// threads only try it (tryUpdateSprites) and otherwise draw the last layout. The sprite arrays
// and their dictionaries have their own locks for the overlay that reads them while drawing.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "app/foundation/ground/FormatSupplier.h"
#include "app/outputs/editors/QuadEditGeometry.h"
#include "app/outputs/editors/QuadEditTarget.h"
#include "app/outputs/editors/QuadEditorHost.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/basics/MutLockArray.h"
#include "platform/uitoolbox/KXSpriteManager.h"

class LayerGroupSpriteManager : public KXSpriteManager {
    friend struct ::ObjectFactory;

public:
    using SpriteArray = MutLockArray<KXSprite>;

    static Ref<LayerGroupSpriteManager> make();
    void prepareToBeDeleted() override;

    // The process-wide snap setting ("layerGroupSpriteManagerSnapGlobal", on when absent) and
    // whether Command was held at the latest handle action of either corner-pin editor.
    static bool snapGlobal();
    static void setSnapGlobal(bool on);
    static bool commandFlag();
    static void setCommandFlag(bool on);
    static void classInit();

    void setTarget(const std::shared_ptr<QuadEditTarget>& target);
    std::shared_ptr<QuadEditTarget> target() const;
    void setMyView(const std::shared_ptr<QuadEditorHost>& host);

    // False when deleted or unchanged; a change asks for a layout.
    bool setLastGroupSize(gfx::Size size);
    gfx::Size lastGroupSize() const;
    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    void setSpritesNeedUpdate(bool flag = true) { spritesNeedUpdate_.store(flag); }
    // The layout pass (takes the lock; main thread).
    void updateSprites();
    // For render threads: lays out when needed and the lock is free, else keeps the last
    // layout. Answers whether the layout is current.
    bool tryUpdateSprites();

    // The sprite array of a layer by name (nullptr for none), and the names.
    Ref<SpriteArray> quadSpriteArrayForLayer(const std::string& name) const;
    Ref<SpriteArray> rectSpriteArrayForLayer(const std::string& name) const;
    std::vector<std::string> quadLayerNames() const;
    std::vector<std::string> rectLayerNames() const;
    Ref<KXSprite> bgSprite() const { return bgSprite_; }
    Ref<KXSprite> canvasSprite() const { return canvasSprite_; }
    std::array<Ref<KXSprite>, 4> resizeSprites() const;
    gfx::Rect resizeRect() const;
    gfx::Rect selectionRect() const;
    float zoomFactor() const { return zoomFactor_.load(); }
    std::optional<gfx::AffineTransform> trans() const;
    std::optional<gfx::AffineTransform> invTrans() const;

    // The corner handles' hit and drawn sides in sprite units (7 and 7 until set); the output
    // windows set them for the scale they show the canvas at. A change asks for a layout.
    void setHandleSizes(quadedit::HandleSizes sizes);
    quadedit::HandleSizes handleSizes() const;
    // Where a corner handle with this hit rect is drawn: its drawn square, inside the group
    // area where it fits.
    gfx::Rect drawnHandleRect(const gfx::Rect& hit) const;

    // A press (kKXSpriteMouseDown or kKXSpriteRightMouseDown) hit-tested under the edit lock, so
    // that a render thread's layout never shows it a half-restacked sprite list; answers
    // whether a sprite took it. Drags and releases go through receivedMouseEvent.
    bool pressAt(int type, gfx::Point p, uint32_t modifierFlags);

    // Mouse-over naming, in sprite coordinates.
    void updateMouseoverQuadNameWithPoint(gfx::Point p);
    void updateMouseoverQuadForExit();
    Ref<KXSprite> mouseoverSprite() const;
    std::optional<std::string> mouseoverText() const;
    gfx::Point mouseoverPoint() const;
    // The mouse-over text as a GL label (empty without text), drawn over the output windows.
    const Ref<FontAtlasLabel>& mouseoverGLLabel() const { return mouseoverGLLabel_; }

    void _pushSelectedVerticesToArray(const Ref<MutLockArray<CompositeeQuadVertex>>& array) const;
    void _updateResizeRect();
    void uninspectVertices();

    void zoomIn();
    void zoomOut();
    void _setZoom(float zoom);

    // What the host view draws over the sprites: the rubber band and the mouse-over label.
    // The label only with text attributes (the host's format supplier's).
    void drawOverSprites(gfx::Context& ctx, const std::optional<TextAttribs>& label);
    // The canvas area's colour in a host view; light grey without one (main thread).
    void setCanvasFill(const std::optional<ui::Color>& fill) { canvasFill_ = fill; }

    // Sprite actions.
    void bgSpriteAction(const Ref<KXSprite>& sprite);
    void quadAction(const Ref<KXSprite>& sprite);
    void handleAction(const Ref<KXSprite>& sprite);
    void resizeSpriteAction(const Ref<KXSprite>& sprite);

    // The vertex of a sub-layer's handle: index 0..3 bottom-left, bottom-right, top-right,
    // top-left; nullptr otherwise.
    static Ref<CompositeeQuadVertex> vertexAtIndex(const Ref<CompositeeQuad>& quad, int64_t index);

protected:
    LayerGroupSpriteManager();

private:
    struct Lookup {
        QuadEditTarget::Sublayer layer;
        int64_t index = -1;
    };
    std::optional<Lookup> lookUp(const Ref<KXSprite>& sprite, bool needIndex) const;
    Ref<SpriteArray> makeLayerSprites(const std::string& name);
    void layOut();
    void clearMouseover(bool render);
    void requestRender() const;
    void beginDragSelect(const Ref<KXSprite>& sprite);
    void performDragSelect(const Ref<KXSprite>& sprite);
    void finishDragSelect();
    bool rubberBandStep(const Ref<KXSprite>& sprite);
    void refillPressSelection();
    std::vector<gfx::Point> snapCandidates(const std::string& draggedLayer) const;
    void placeResizeSprites(const std::optional<gfx::AffineTransform>& t);

    void drawCanvasSprite(const Ref<KXSprite>& sprite);
    void drawHandle(const Ref<KXSprite>& sprite);
    void drawQuad(const Ref<KXSprite>& sprite);
    void drawResizeSprite(const Ref<KXSprite>& sprite);

    mutable std::recursive_mutex editLock_;  // layout, sizes and mouse actions
    std::atomic<bool> spritesNeedUpdate_{true};
    std::shared_ptr<QuadEditTarget> target_;
    WeakRef<QuadEditorHost> myView_;
    gfx::Size lastGroupSize_{640, 480};
    mutable std::mutex transLock_;
    std::optional<gfx::AffineTransform> trans_, invTrans_;
    std::atomic<float> zoomFactor_{1.0f};
    std::atomic<double> hitHandleSize_{quadedit::kHandleSize}, drawnHandleSize_{quadedit::kHandleSize};
    Ref<KXSprite> bgSprite_, canvasSprite_;
    mutable std::shared_mutex dictLock_;
    std::map<std::string, Ref<SpriteArray>> quadDict_, rectDict_;
    Ref<MutLockArray<CompositeeQuadVertex>> selectedVerticesOnMD_;
    mutable std::mutex rectLock_;  // the two rects and the resize sprites
    gfx::Rect selectionRect_, resizeRect_;
    std::array<Ref<KXSprite>, 4> resizeSprites_;
    mutable std::mutex mouseoverLock_;
    WeakRef<KXSprite> mouseoverSprite_;
    gfx::Point mouseoverPoint_;
    std::optional<std::string> mouseoverText_;
    Ref<FontAtlasLabel> mouseoverGLLabel_;
    std::optional<ui::Color> canvasFill_;
};
