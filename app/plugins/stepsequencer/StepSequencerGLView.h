#pragma once
// The step grid of a step sequencer's window: every track as a row (or one track over its value
// rows), a track column at the left, the grid and an outline around the step being played.
// Presses and drags on the steps set values; with Command they toggle steps on and off, with
// Option lock them; a double click on a track's cell in the column shows that track alone.
// Drawn on the shared sprite draw thread from the tracks' own geometry; the main thread only
// edits steps and marks the geometry stale. Colours come from the curve editors' colour family
// ("KXRedrawStepSeqNotification" reloads them).

#include <atomic>
#include <mutex>
#include <vector>

inline constexpr const char* KXRedrawStepSeqNotification = "KXRedrawStepSeqNotification";

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/stepsequencer/StepSequencerController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSprite.h"

class StepSequencerGLView : public ThreadedCallbackSpriteGLView {
public:
    static Ref<StepSequencerGLView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;
    void updateSprites() override;

    void setDatasource(const Ref<StepSequencerController>& controller);
    Ref<StepSequencerController> datasource() const { return datasource_.lock(); }
    // -1 shows every track (the data source's choice when there is one).
    int viewedTrack() const;
    void setViewedTrack(int t);
    int lastClickedTrack() const { return lastClickedTrack_.load(); }
    bool drawMode() const { return drawMode_.load(); }
    void setDrawMode(bool on) { drawMode_.store(on); }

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

    NotificationToken colorsChanged_;
    WeakRef<StepSequencerController> datasource_;
    Ref<KXSprite> drawModeSprite_, bgSprite_, timeSprite_;
    mutable std::mutex lock_;  // tracks_, cells_
    std::vector<Ref<StepSequencerTrack>> tracks_;
    std::vector<Ref<KXSprite>> cells_;
    std::atomic<int> viewedTrack_{-1}, lastClickedTrack_{-1}, lastClickedStep_{0}, draggedRowIndex_{0};
    std::atomic<bool> drawMode_{false};
};
