#pragma once
// The step grid of a step sequencer's window: every track as a row (or one track over its value
// rows), a track column at the left, the grid and an outline around the step being played.
// Presses and drags on the steps set values; with Command they toggle steps on and off, with
// Option lock them; a double click on a track's cell in the column shows that track alone. The
// steps carry value labels (the controller's draw option); a right click opens the track menu
// (the owner's), a right drag from the track column carries the track's node out as a data
// source, and a press on a row of a Color track shown alone edits that colour in a colour well.
// Drawn on the shared sprite draw thread from the tracks' own geometry; the main thread only
// edits steps and marks the geometry stale. Colours come from the curve editors' colour family
// ("KXRedrawStepSeqNotification" reloads them).

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* KXRedrawStepSeqNotification = "KXRedrawStepSeqNotification";

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/stepsequencer/StepSequencerController.h"
#include "app/uiviews/glviews/DataSourceDragOut.h"
#include "app/uiviews/glviews/EditorDrawingPause.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSprite.h"

class FontAtlasLabel;
namespace ui {
class ColorWell;
class Menu;
}  // namespace ui

class StepSequencerGLView : public ThreadedCallbackSpriteGLView {
public:
    static Ref<StepSequencerGLView> initWithFrame(const gfx::Rect& frame);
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

    void setDatasource(const Ref<StepSequencerController>& controller);
    Ref<StepSequencerController> datasource() const { return datasource_.lock(); }
    // -1 shows every track (the data source's choice when there is one).
    int viewedTrack() const;
    void setViewedTrack(int t);
    int lastClickedTrack() const { return lastClickedTrack_.load(); }
    void setLastClickedTrack(int t) { lastClickedTrack_.store(t); }
    bool drawMode() const;
    bool drawValueLabels() const;
    // The track menu a right click opens; its actions read lastClickedTrack.
    void setTrackContextualMenu(const Ref<ui::Menu>& menu) { trackMenu_ = menu; }
    Ref<ui::Menu> trackContextualMenu() const { return trackMenu_; }
    // The well a press on a Color track's row opens, and the row it edits (-1 none).
    const Ref<ui::ColorWell>& colorWell() const { return colorWell_; }
    int clickedRowIndex() const { return clickedRowIndex_.load(); }
    void colorWellUsed(Object*);
    bool actingAsDSDragSource() const { return dragOut_.active(); }
    // The drag out of the clicked (or shown) track's node: "ColorNodeReceiver" for a Color
    // track, else "FloatNodeReceiver".
    void beginDataSourceDrag();

    // A step's label: nullopt for none (inactive steps, unlocked steps of Boolean, Color and
    // String tracks); a Number's value with two decimals in columns wider than 24 pixels
    // (18 for a locked step), else one; "L:" before a locked step's value.
    static std::optional<std::string> valueLabelText(int64_t trackType, double value, int rows, bool locked,
                                                     double columnWidth);

    // Geometry, in backing pixels: the track column's width and the step area.
    double infoWidth() const;
    gfx::Rect stepAreaRect() const;
    // The middle of step `step` of the track in view row `track` (all-tracks view), at height f
    // of that row (0 bottom, 1 top).
    gfx::Point pointForStep(int track, int step, double f = 0.5) const;
    const Ref<KXSprite>& stepAreaSprite() const { return drawModeSprite_; }

    // "handleFill" and "division" of the curve editors' colour family.
    static StepSequencerTrack::DrawColors drawColors();

protected:
    explicit StepSequencerGLView(const gfx::Rect& frame) : ThreadedCallbackSpriteGLView(frame) {}
    friend struct ::ObjectFactory;
    void sizeChanged() override;

private:
    void drawTrackSprite(const Ref<KXSprite>& sprite);
    void drawTrackInfoSprite(const Ref<KXSprite>& sprite);
    void drawDrawModeSprite(const Ref<KXSprite>& sprite);
    void drawTimeSprite(const Ref<KXSprite>& sprite);
    void actionTrackInfoSprite(const Ref<KXSprite>& sprite);
    void actionDrawModeSprite(const Ref<KXSprite>& sprite);
    void actionBGSprite(const Ref<KXSprite>& sprite);
    std::vector<Ref<StepSequencerTrack>> trackCopy() const;
    int rowCount(const std::vector<Ref<StepSequencerTrack>>& tracks) const;

    void applyColors();
    void drawValueLabelsFor(const StepSequencerTrack& track, const gfx::Rect& r);
    void drawLabel(const std::string& text, double x, double y, double maxWidth);
    void popUpTrackMenu();

    NotificationToken colorsChanged_;
    Ref<FontAtlasLabel> label_;
    Ref<ui::Menu> trackMenu_;
    Ref<ui::ColorWell> colorWell_;
    std::atomic<int> clickedRowIndex_{-1};
    DataSourceDragOut dragOut_;
    EditorDrawingPause drawingPause_;
    bool draggedOut_ = false;  // main thread: this gesture started its drag
    WeakRef<StepSequencerController> datasource_;
    Ref<KXSprite> drawModeSprite_, bgSprite_, timeSprite_;
    mutable std::mutex lock_;  // tracks_, cells_
    std::vector<Ref<StepSequencerTrack>> tracks_;
    std::vector<Ref<KXSprite>> cells_;
    std::atomic<int> viewedTrack_{-1}, lastClickedTrack_{-1}, lastClickedStep_{0}, draggedRowIndex_{0};
};
