#pragma once
// The GL curve editor: a level strip at the left (one bar per curve at its current value) and
// the curve area: a grid of divisions with subdivision ticks and rows, the current-time line
// with a diamond on every curve's value, the curves drawn from their preview samples, and, for
// the inspected curve, a square sprite for every node (and a diamond for a control point) that
// the mouse drags, snapped to the grid; a press near another curve inspects it. Option adds a node on the background and removes one on a node;
// Command gives a node a control point or takes it away. A right click opens the owner's
// menu; a right drag carries the curve's node out as a data source. "lfodragtype" drops
// (an array of track dictionaries, nothing else) ask the data source for new curves. The
// inspected curve is drawn thick, a recording one in the recording colour, and the data
// source's label (the inspected track's name) at the top left.
//
// Drawn on the shared sprite draw thread; the curve list and each curve's vertices are swapped
// under a lock and drawn from a retained copy, so edits on the main thread never change what a
// draw in progress walks. Colours come from the curve editors' colour family.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/control/curves/KXWaveform.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/uiviews/glviews/DataSourceDragOut.h"
#include "app/uiviews/glviews/EditorDrawingPause.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSprite.h"

class FontAtlasLabel;
class KXWaveformGLView;
namespace ui {
class Menu;
}

// What the editor asks of its owner at drawing and drop time (the curves and the grid are
// handed to it). Main thread, except timeForWaveform and labelString (draw thread too).
class WaveformViewDataSourceProtocol {
public:
    virtual ~WaveformViewDataSourceProtocol() = default;
    // The current position on the time axis, 0 to 1; negative: none.
    virtual double timeForWaveform(KXWaveformGLView& view) = 0;
    // A curve made from one dropped track snapshot, or nullptr.
    virtual Ref<KXWaveform> addWaveformFromSnapshot(const Value& snapshot) = 0;
    // The text at the top left of the curve area, or nullopt for none.
    virtual std::optional<std::string> labelString() = 0;
};

class KXWaveformGLView : public ThreadedCallbackSpriteGLView {
public:
    static constexpr double kNodeSize = 9;      // points
    static constexpr double kLevelsWidth = 28;  // points
    static constexpr const char* kDragType = "lfodragtype";
    // The user info of a control point's sprite (a node's own sprite has none).
    static constexpr const char* kControlPointSprite = "controlPoint";

    static Ref<KXWaveformGLView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;
    void updateSprites() override;
    // Drawing and layout held off while the owner changes what is drawn, and during a live
    // resize (EditorDrawingPause).
    void pauseDrawing() { drawingPause_.pause(); }
    void resumeDrawing();
    bool inLiveResize() const { return drawingPause_.inLiveResize(); }
    EditorDrawingPause& drawingPause() { return drawingPause_; }
    bool performDrawing(const gfx::Rect& r) override;

    void setWaveforms(const std::vector<Ref<KXWaveform>>& curves);
    std::vector<Ref<KXWaveform>> waveforms() const;
    // The grid: divisions with subdivision ticks, and rows (values below 1 count as 1).
    void setGrid(int divisions, int subdivisions, int rows);
    void setDivisions(int divisions, int rows) { setGrid(divisions, 1, rows); }
    // The owner answering time, label and drops (an Object adopting the protocol), held weakly.
    void setDataSource(const Ref<Object>& dataSource);
    // The menu a right click opens.
    void setWaveformContextualMenu(const Ref<ui::Menu>& menu);
    Ref<ui::Menu> waveformContextualMenu() const;

    // The curve area, in backing pixels, right of the level strip; a node at (x, y) lies at its
    // x and y parts.
    gfx::Rect plotRect() const;
    gfx::Rect levelRect() const;
    gfx::Point pointForNode(double x, double y) const;
    // A point moved onto the nearest grid line of rect, each coordinate on its own, when it
    // lies closer than the snap tolerance (half a node square).
    gfx::Point snapPointToGrid(gfx::Point p, const gfx::Rect& rect) const;
    // The first visible, unlocked curve passing near the point (backing pixels), or nullptr.
    Ref<KXWaveform> curveHitAtPoint(gfx::Point p) const;
    Ref<KXWaveformNode> selectedNode() const { return selectedNode_.lock(); }
    void setSelectedNode(const Ref<KXWaveformNode>& node) { selectedNode_ = node; }

    // Drops: only "lfodragtype", an array of dictionaries; each asks the data source for a
    // curve. False (nothing added) for anything else.
    static std::optional<Value> decodeTrackDrop(const Value::Data& data);
    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    void concludeDragOperation(const ui::DraggingInfo& info) override;
    bool acceptingDrop() const { return acceptingDrop_.load(); }
    bool acceptTrackDrop(const Value::Data& data);
    bool actingAsDSDragSource() const { return dragOut_.active(); }
    // The label's text (" " without one) and whether it shows.
    std::string labelText() const;

protected:
    explicit KXWaveformGLView(const gfx::Rect& frame) : ThreadedCallbackSpriteGLView(frame) {}
    friend struct ::ObjectFactory;
    void sizeChanged() override;

private:
    struct NodeSprites {
        Ref<KXWaveformNode> node;
        Ref<KXSprite> point, control;
    };
    struct Drawn {
        Ref<KXWaveform> curve;
        Ref<KXGLVertexArray> vertices;
        std::vector<NodeSprites> nodes;
    };
    struct Grid {
        int divisions = 4, subdivisions = 1, rows = 4;
    };
    void drawGrid(const Ref<KXSprite>& sprite);
    void drawLevels(const Ref<KXSprite>& sprite);
    void drawCurves(const Ref<KXSprite>& sprite);
    void drawNode(const Ref<KXSprite>& sprite);
    void drawControlPoint(const Ref<KXSprite>& sprite);
    void drawText(const Ref<KXSprite>& sprite);
    void actionBgSprite(const Ref<KXSprite>& sprite);
    void actionLevelSprite(const Ref<KXSprite>& sprite);
    void actionNodeSprite(const Ref<KXSprite>& sprite);
    void actionControlPointSprite(const Ref<KXSprite>& sprite);
    void rebuild();
    void applyColors();

    double currentTime();
    WaveformViewDataSourceProtocol* dataSource() const;
    Ref<Object> dataSourceObject() const { return dataSource_.lock(); }
    Ref<KXWaveform> inspectedCurve() const;
    void inspect(const Ref<KXWaveform>& curve, long row, bool uninspectFirst = true);
    void popUpMenu();
    void dragOut(const Ref<KXWaveform>& curve);
    void noteAction(const KXSprite& sprite);
    bool rightGesture(const KXSprite& sprite) const;
    // A sprite's centre, moved by the gesture and snapped: the node coordinates it stands for.
    gfx::Point movedSpriteCentre(KXSprite& sprite);

    NotificationToken colorsChanged_;
    mutable std::mutex lock_;  // curves_, drawn_, grid_, label text
    std::vector<Ref<KXWaveform>> curves_;
    std::vector<Drawn> drawn_;
    Grid gridCounts_;
    std::string labelText_ = " ";
    WeakRef<Object> dataSource_;
    Ref<ui::Menu> contextMenu_;
    WeakRef<KXWaveformNode> selectedNode_;
    Ref<KXSprite> grid_, levelSprite_, curveSprite_, textSprite_;
    Ref<FontAtlasLabel> label_;
    std::pair<std::string, double> labelFont_;  // the label's font as last applied (layout thread)
    std::atomic<bool> acceptingDrop_{false};
    DataSourceDragOut dragOut_;
    EditorDrawingPause drawingPause_;
    bool draggedOut_ = false;  // main thread: this gesture started its drag
};
