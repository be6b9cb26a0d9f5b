#pragma once
// The track editor: one track across the whole view, no zoom. Above the edit region the track's
// mode pop-up (captioned "Editor Mode:"), lock button and value slider (views of the track's own
// models); then a top strip
// where a press adds a warp point, the edit area with the values as filled bars over measure
// lines (dark red while the track records), and a bottom strip whose drag lengthens or trims the
// loop at its start (left half) or end (right half). A warp line grabbed in the top strip moves
// its point (released more than 100 pixels away it is deleted); grabbed below, it stretches the
// material between its neighbours. A drag in the edit area moves the section between two warp
// points (Option copies it); a right click opens the copy and paste menu. Every gesture shows a
// preview and completes on release as one undoable "track edit".
//
// Gestures and the menu run on the main thread; drawing on the shared draw thread from copies
// taken under lock_; the track's mode changes reach the editor on any thread and are handed to
// the main thread.

#include <mutex>
#include <optional>

#include "app/foundation/controls/KXStaticTextLabel.h"
#include "app/plugins/looper/DataLooperTrackEditing.h"
#include "app/uiviews/glviews/ButtonUIObjectView.h"
#include "app/uiviews/glviews/PopUpButtonUIObjectView.h"
#include "app/uiviews/glviews/SliderUIObjectView.h"
#include "platform/uitoolbox/KXView.h"

namespace ui {
class Menu;
}

class DataLooperTrackEditor : public KXView, public DataLooperTrackDelegate {
public:
    static Ref<DataLooperTrackEditor> initWithFrame(const gfx::Rect& frame, double m) {
        return makeView<DataLooperTrackEditor>(frame, m);
    }
    void initComplete() override;
    void prepareToBeDeleted() override;
    void setFrame(const gfx::Rect& frame) override;
    void updateSprites() override;
    void drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) override;

    void setTrack(const Ref<DataLooperTrack>& track);
    Ref<DataLooperTrack> track() const { return session()->track(); }
    Ref<DataLooperEditSession> session() const;
    void setSnapToWarpPoints(bool snap);
    bool snapToWarpPoints() const;
    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    // Where things are (backing pixels, the view's coordinates).
    gfx::Rect topStripRect() const;
    gfx::Rect editAreaRect() const;
    gfx::Rect bottomStripRect() const;
    size_t warpLineCount() const;
    const Ref<KXStaticTextLabel>& modeLabel() const { return modeLabel_; }
    const Ref<PopUpButtonUIObjectView>& modePopUp() const { return mode_; }
    // True while a drag of the bottom strip's left half moves the loop's start: the measure
    // lines and beat shading are laid out from the right end.
    bool guidesFromTheRight() const;
    // The copy and paste menu for a press at x in the edit area (its items run their actions).
    Ref<ui::Menu> contextualMenuAt(double x);
    // Re-reads the session after an edit: warp lines and drawing.
    void editsChanged();

    void trackModeChanged(DataLooperTrack& track, int64_t newMode, int64_t oldMode) override;

protected:
    DataLooperTrackEditor(const gfx::Rect& frame, double m) : KXView(frame), m_(m) {}
    friend struct ::ObjectFactory;

private:
    void layoutControls();
    void showControlsOf(const Ref<DataLooperTrack>& old, const Ref<DataLooperTrack>& now);
    void drawEditArea(const Ref<KXSprite>& sprite);
    void drawTopStrip(const Ref<KXSprite>& sprite);
    void drawBottomStrip(const Ref<KXSprite>& sprite);
    void drawWarpLine(const Ref<KXSprite>& sprite);
    void topStripAction(const Ref<KXSprite>& sprite);
    void editAreaAction(const Ref<KXSprite>& sprite);
    void bottomStripAction(const Ref<KXSprite>& sprite);
    void warpLineAction(const Ref<KXSprite>& sprite);
    void placeWarpLines(const DataLooperTrackValues& warps, double length);
    double timeAt(double x, double length) const;
    double xOf(double t, double length) const;
    void endGesture();
    struct Gesture;
    Gesture gesture() const;
    // A drag shows the edit as a preview; the release completes it.
    void gestureStep(int type, const trackediting::Edit& next);
    // The section around t between warp points, or none.
    std::optional<std::pair<double, double>> sectionAt(const trackediting::Edit& e, double t) const;

    const double m_;
    Ref<KXStaticTextLabel> modeLabel_;
    Ref<PopUpButtonUIObjectView> mode_;
    Ref<ButtonUIObjectView> lock_;
    Ref<SliderUIObjectView> slider_;
    Ref<KXSprite> topSprite_, editSprite_, bottomSprite_;
    bool rightGesture_ = false, dragged_ = false;  // main thread

    mutable std::mutex stateLock_;  // the fields below
    Ref<DataLooperEditSession> session_ = DataLooperEditSession::make();
    std::vector<Ref<KXSprite>> warpSprites_;
    std::optional<trackediting::Edit> preview_;
    bool snap_ = false;
    // The gesture under way (main thread).
    struct Gesture {
        double P = 0, W = 0, N = 0;
        bool inTopStrip = false;
        std::optional<std::pair<double, double>> section;
        bool copy = false;
        bool loopStart = false;  // a bottom-strip drag begun in its left half
        trackediting::Edit start;
    } gesture_;
};
