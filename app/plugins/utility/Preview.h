#pragma once
// The preview: any tap of the program shown in a panel (over a checkerboard where the picture
// is transparent, with an optional status line of size and rate), and a remote for the
// previewed layer: its opacity slider and composition-mode pop-up are the layer's own. The mouse
// in the picture is published as "/<name>/Mouse Down" and "/<name>/Mouse Location" (X, Y: 0 to 1
// across the picture from its lower-left corner) and handed on: to the previewed layer's web
// page (keys too), to the 2-D point inputs named like "mouse" of its ISF source and of the ISF
// effects of its chain, as mouse events to the scenes of its composition-scene source and
// effects, and to a composition-scene plug-in whose picture it previews. A click
// on a layer's picture also makes that layer the target of the media bin chosen in the options.
//
// Frames are drawn on the preview's own loop at the chosen rate (5, 10, 20 or 30 a second) on
// the GPU, through the checkerboard filter, a layer's as the layer crops it, a picture the view
// already shows not again; no frame is read back to the CPU (only the 3 x 3 pixels under a press
// on the picture, for its colour). Mouse, keys, the status line and the remote run on the main
// thread.

#include <atomic>
#include <mutex>

#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/mediabin/MediaBrowserListController.h"
#include "app/plugins/utility/SingleObjectInspector.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "platform/foundation/LockedValue.h"

namespace ui {
class Button;
class Event;
class PopUpButton;
class TextField;
}  // namespace ui
class KXBuffer;
class KXThreadLoop;
class KXTapReceive;
class Layer;
class OSCNode;
class PopUpButtonUIObject;
class PopUpButtonUIObjectControl;
class PreviewView;
class SliderUIObjectControl;
class PopUpModelTapPopUp;
class KXButton;
class PreviewViewInspector;
class Preview;
// The preview's view options as "Preview Options" shows them.
using PreviewOptions = InspectedPart<Preview, PreviewViewInspector>;

class Preview : public KXPlugin, public TapReceiveDelegateProtocol, public MBListDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // What a view option stands for, in the inspector's order.
    enum Flag : int {
        ShowFPS,
        ShowAlpha,
        SendJog,
        SendWeb,
        SendQCSrc,
        SendQCFX,
        SendISFSrc,
        SendISFFX,
        SelectLayerTab
    };
    static constexpr int kFlagCount = 9;
    static const char* flagKey(int flag);

    static Ref<Preview> make();
    void prepareToBeDeleted() override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    void tapReceiveChanged(KXTapReceive& receiver) override;
    // The media bin whose target layer a click on the picture sets to the previewed layer.
    const Ref<MediaBrowserListController>& mediaBrowserList() const { return mblc_; }
    void mediaBrowserTargetChanged(MediaBrowserListController* list) override;
    // The layer behind the previewed tap (canvas, layer and group taps), or nullptr.
    Ref<Layer> previewedLayer() const;
    // 5, 10, 20, 30 for items 0 to 3 (30 otherwise).
    void fpsButtonUsed();
    double maxDrawFPS() const;
    // One read-back of the tap into the view (the loop's, or a test's); false when nothing came.
    bool drawNow();
    // A press (1), drag (2) or release (3) at a point of the view (the view's event, when it
    // came from one): published on the nodes, then forwarded as the send options allow.
    void mouseAction(int type, gfx::Point inView, const ui::Event* event = nullptr);
    // A key for the previewed layer's web page; false when no page takes it.
    bool forwardKey(bool down, const ui::Event& e);
    void updateMouseDown(double down, gfx::Point normalised);

    bool flag(int which) const { return which >= 0 && which < kFlagCount && flags_[which].load(); }
    void setFlag(int which, bool on);
    gfx::Size lastBufferSize() const;
    // The tap's picture the view shows (nullptr before the first pass).
    Ref<KXBuffer> shownPicture() const;
    // The filter's "inputType": 3 for a shared-frame input's tap, else 0.
    int64_t filterInputType() const;
    // The status line ("<width> x <height>, <rate>"), shown while ShowFPS is on.
    void setStatusLabel(const Ref<ui::TextField>& label);
    double lastTapFPS() const { return lastFPS_.load(); }
    std::string statusText() const;

    const Ref<KXTapReceive>& rTap() const { return rTap_; }
    const Ref<PreviewOptions>& options() const { return options_; }
    // The tap choice, kept filled with every tap by rTap.
    const Ref<PopUpButtonUIObject>& tapPopUp() const { return tapPopUp_; }
    const Ref<PopUpButtonUIObject>& fpsPopUp() const { return fpsModel_; }
    // Outlets, connected by the interface.
    void setViews(const Ref<PreviewView>& view, const Ref<SliderUIObjectControl>& opacity,
                  const Ref<PopUpButtonUIObjectControl>& compModes);
    Ref<PreviewView> previewView() const;
    const Ref<SliderUIObjectControl>& opacitySlider() const { return opacitySlider_; }
    // Shows the previewed layer's composition-mode pop-up (none for the canvas and other taps).
    const Ref<PopUpButtonUIObjectControl>& compPopUpButton() const { return compPopUpButton_; }

protected:
    Preview();

private:
    void createNodes();
    void showStatus();
    void pushPreviewedLayerToOpacitySlider();
    void pushPreviewedLayerToCompPopUpButton();
    void pushPreviewedLayerToLayerTabs();
    void pushPreviewedLayerToMediaBin();
    // A previewed composition-scene plug-in, then the previewed layer's web page, composition-scene
    // or ISF source, then the ISF and composition-scene effects of its (or the canvas's) chain;
    // any send option but the jog one names a target.
    void forwardMouse(int type, gfx::Point normalised, const ui::Event* event);

    Ref<KXTapReceive> rTap_;
    Ref<PopUpButtonUIObject> tapPopUp_;
    Ref<PopUpModelTapPopUp> tapAdapter_;
    Ref<PreviewOptions> options_;
    Ref<PopUpButtonUIObject> fpsModel_;
    Ref<MediaBrowserListController> mblc_;
    Ref<KXThreadLoop> drawLoop_;
    Ref<SliderUIObjectControl> opacitySlider_;
    Ref<PopUpButtonUIObjectControl> compPopUpButton_;
    WeakRef<PreviewView> view_;
    WeakRef<ui::TextField> statusLabel_;
    mutable std::mutex nodesLock_;
    WeakRef<OSCNode> mouseDownNode_, xNode_, yNode_;
    mutable std::mutex sizeLock_;
    gfx::Size lastBufferSize_;
    std::atomic<double> lastFPS_{0};
    LockedValue<Ref<KXBuffer>> shownBuffer_;  // the tap's picture the view shows
    std::atomic<bool> flags_[kFlagCount];
    std::atomic<bool> restoringSnapshot_{false};
    std::atomic<bool> gone_{false};
};

// "Preview Options": the view options of one preview, the media bin it sets the target layer
// of, and the resize-to-picture button.
class PreviewViewInspector : public SingleObjectInspector<PreviewOptions> {
    friend struct ::ObjectFactory;

public:
    static Ref<PreviewViewInspector> shared();
    bool refresh() override;
    void toggleUsed(int flag);
    // Shortens (or lengthens) the preview's window so that its view has the picture's aspect,
    // keeping the window's top edge; nothing without a window or a picture.
    void resizeWindowAspectRatioButtonUsed();

    Ref<Preview> preview() const {
        Ref<PreviewOptions> shown = inspectedObject();
        return shown ? shown->plugin() : nullptr;
    }
    const Ref<ui::Button>& toggle(int flag) const { return toggles_[flag]; }
    // The media-bin choice ("-" and every bin's name), attached to the shown preview's list.
    const Ref<PopUpButtonUIObject>& mediaBrowserPopUpButton() const { return mediaBrowserPopUp_; }
    // "Fit Window to Picture" (momentary; a click does not inspect it).
    const Ref<KXButton>& resizeButton() const { return resizeButton_; }
    void setUIItemDescription(const std::string& description) override;
    std::string titleText() const { return title_; }

protected:
    PreviewViewInspector() = default;

private:
    void buildViews();
    Ref<ui::Button> toggles_[Preview::kFlagCount];
    Ref<KXButton> resizeButton_;
    Ref<PopUpButtonUIObject> mediaBrowserPopUp_;
    WeakRef<MediaBrowserListController> attachedList_;
    std::string title_;
};
