#pragma once
// The looper's window: a GL container (DataLooperGLView) with a top bar (track picker, "New",
// "Clock:" and the clock pop-up) above either the list of track rows or the track editor.
// A row shows its track's mode pop-up, value slider and lock button (GL item views of the
// track's own models) and a preview of the recording; the editor shows one track over the
// whole window. Every view draws on the shared draw thread from copies of the track's points.
//
// The panel is rebuilt on the main thread when the looper's list or display changes; the draw
// thread walks the container's hosted views, which the sprite host copies under its lock.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/looper/DataLooperEditor.h"
#include "app/uiviews/glviews/ButtonUIObjectView.h"
#include "app/uiviews/glviews/PopUpButtonUIObjectView.h"
#include "app/uiviews/glviews/SliderUIObjectView.h"
#include "app/uiviews/glviews/UIObjectViewContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXScrollView.h"

class FontAtlasLabel;

// Drags the track out of a view as a data source (a right-button drag of the preview or the
// editor): a control it is dropped on follows the track's node. Answers whether it began.
bool dragTrackOut(KXView& from, const DataLooperTrack& track);

namespace ui {
class Menu;
}

// The window's GL container. A press that neither a sprite nor a hosted view takes clears the
// low-level items (sliders, buttons, receivers) from the inspector; keys go to the key nodes
// unless a table of the window is being typed in.
class DataLooperGLView : public UIObjectViewContainer {
public:
    static Ref<DataLooperGLView> initWithFrame(const gfx::Rect& frame) { return makeView<DataLooperGLView>(frame); }
    void generalInit() override;
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }

protected:
    explicit DataLooperGLView(const gfx::Rect& frame) : UIObjectViewContainer(frame) {}
    friend struct ::ObjectFactory;
};

// The preview of one track in its row: the values over the loop (dimmed in Solo, washed red
// while recording), measure lines, the play position and the track's label. A click during
// playback moves playback to the clicked measure, a double click shows the track in the editor,
// and a right click opens the menu that copies the whole track, pastes over it (one undoable
// "track edit"), duplicates or deletes it.
class DataLooperTrackPreviewView : public KXView {
public:
    static Ref<DataLooperTrackPreviewView> initWithFrame(const gfx::Rect& frame, double m) {
        return makeView<DataLooperTrackPreviewView>(frame, m);
    }
    void generalInit() override;
    void prepareToBeDeleted() override;
    void updateSprites() override;
    void setTrack(const Ref<DataLooperTrack>& track);
    Ref<DataLooperTrack> track() const;
    // Backing pixels of the drawn curve (the view's bounds less an inset).
    gfx::Rect plotRect() const;
    // What the last draw drew (tests read it).
    size_t drawnVertexCount() const { return drawnVertices_.load(); }
    Ref<ui::Menu> contextualMenu();
    // The measure a press at part p (0..1) of the width moves playback to, or -1.
    static int64_t measureForPress(double p, double maxDuration, double lastTime);

protected:
    DataLooperTrackPreviewView(const gfx::Rect& frame, double m) : KXView(frame), m_(m) {}
    friend struct ::ObjectFactory;

private:
    void drawSprite(const Ref<KXSprite>& sprite);
    void actionSprite(const Ref<KXSprite>& sprite);

    const double m_;
    bool rightGesture_ = false, dragged_ = false;  // main thread
    mutable std::mutex lock_;                      // track_, label_
    WeakRef<DataLooperTrack> track_;
    Ref<FontAtlasLabel> label_;
    Ref<KXSprite> sprite_;
    std::atomic<size_t> drawnVertices_{0};
};

// One row of the list: the track's controls and its preview.
class DataLooperTrackRow : public KXView {
public:
    static constexpr double kHeight = 34, kSpacing = 38;
    // m: backing pixels per point of the container.
    static Ref<DataLooperTrackRow> initWithFrame(const gfx::Rect& frame, const Ref<DataLooperTrack>& track, double m) {
        return makeView<DataLooperTrackRow>(frame, track, m);
    }
    void initComplete() override;
    void prepareToBeDeleted() override;
    void setFrame(const gfx::Rect& frame) override;
    Ref<DataLooperTrack> track() const { return track_.lock(); }
    const Ref<PopUpButtonUIObjectView>& modeView() const { return mode_; }
    const Ref<SliderUIObjectView>& sliderView() const { return slider_; }
    const Ref<ButtonUIObjectView>& lockView() const { return lock_; }
    const Ref<DataLooperTrackPreviewView>& preview() const { return preview_; }

protected:
    DataLooperTrackRow(const gfx::Rect& frame, const Ref<DataLooperTrack>& track, double m)
        : KXView(frame), track_(track), m_(m) {}
    friend struct ::ObjectFactory;

private:
    void layout();
    WeakRef<DataLooperTrack> track_;
    const double m_;
    Ref<PopUpButtonUIObjectView> mode_;
    Ref<SliderUIObjectView> slider_;
    Ref<ButtonUIObjectView> lock_;
    Ref<DataLooperTrackPreviewView> preview_;
};

// A line of text in the top bar.
class DataLooperLabelView : public KXView {
public:
    static Ref<DataLooperLabelView> initWithFrame(const gfx::Rect& frame, const std::string& text, double m) {
        return makeView<DataLooperLabelView>(frame, text, m);
    }
    void drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) override;
    void prepareToBeDeleted() override;

protected:
    DataLooperLabelView(const gfx::Rect& frame, const std::string& text, double m)
        : KXView(frame), text_(text), m_(m) {}
    friend struct ::ObjectFactory;

private:
    std::string text_;
    const double m_;
    std::mutex lock_;
    Ref<FontAtlasLabel> label_;
};

// The window's content and its upkeep (main thread).
class DataLooperPanel : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr double kBarHeight = 17;
    static Ref<DataLooperPanel> make(const Ref<DataLooper>& looper, const gfx::Rect& frame);
    void prepareToBeDeleted() override;

    const Ref<DataLooperGLView>& glView() const { return glView_; }
    const Ref<PopUpButtonUIObjectView>& trackPicker() const { return picker_; }
    const Ref<ButtonUIObjectView>& newButton() const { return newButton_; }
    const Ref<PopUpButtonUIObjectView>& clockPicker() const { return clockPicker_; }
    const Ref<KXScrollView>& trackScrollView() const { return scroll_; }
    const Ref<DataLooperTrackEditor>& editor() const { return editor_; }
    std::vector<Ref<DataLooperTrackRow>> rows() const;
    // Whether the editor (not the list) is shown.
    bool showingEditor() const;

    // Rebuilds the rows, the picker and the area from the looper.
    void refresh();

protected:
    DataLooperPanel() = default;

private:
    void layoutArea();
    void pickerUsed();
    gfx::Rect areaRect() const;

    WeakRef<DataLooper> looper_;
    Ref<DataLooperGLView> glView_;
    Ref<PopUpButtonUIObjectView> picker_;
    Ref<ButtonUIObjectView> newButton_;
    Ref<DataLooperLabelView> clockLabel_;
    Ref<PopUpButtonUIObjectView> clockPicker_;
    Ref<KXScrollView> scroll_;
    Ref<DataLooperTrackEditor> editor_;
    std::vector<Ref<DataLooperTrackRow>> rows_;
    uint64_t builtGeneration_ = 0;
    bool refreshing_ = false;
};
