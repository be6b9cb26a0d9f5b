#pragma once
// "Composition Mode Asset Inspector": one composition-mode asset at a time, in the workspace
// inspector. It shows the asset's name and description (editable for user-made copies only),
// the mode's parameter panel (image-filter modes), and a live 320 x 240 preview in the shared
// preview panel: the upper player's picture composited over the lower one's with the mode, at
// the opacity slider's value. Each player has its source pop-up as a strip; a player that has
// no source shows a stand-in picture (a bright burst above, a checkerboard below). Save keeps
// the panel's values in the asset, Save As makes a copy from the stored ones, Revert reloads
// them and Close drops the panel's changes. Main thread, but for the render pass.

#include <atomic>
#include <mutex>
#include <string>

#include "app/assets/AssetInspector.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/players/previews/FilePlayerPreviewSource.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"

class CIFilterHolder;
class Compositee;
class Compositor;
class PopUpButtonUIObjectControl;
template <class T>
class MutLockArray;

class AssetRefCompModeInspector : public AssetInspector<AssetRefCompMode, AssetMgrCompModes>,
                                  public BufferPreviewSource {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Composition Mode Asset Inspector";
    static constexpr const char* kTopSourceName = "Star Shine";
    static constexpr const char* kBottomSourceName = "Checkerboard";
    static constexpr int kPreviewWidth = 320, kPreviewHeight = 240;

    // The one inspector, made and registered on first use (nullptr without a window system);
    // installAsInspector makes it the one AssetRefCompMode shows its assets in.
    static Ref<AssetRefCompModeInspector> install();
    static void installAsInspector();

    void setUIItemDescription(const std::string& description) override;
    const std::shared_ptr<FilePlayerPreviewSource>& topPlayer() const { return topPlayer_; }
    const std::shared_ptr<FilePlayerPreviewSource>& bottomPlayer() const { return bottomPlayer_; }
    const Ref<Compositee>& topCompositee() const { return topCompositee_; }
    // The image-filter mode's host, whose panel the scroll view shows (nullptr before one).
    Ref<CIFilterHolder> filterHolder() const;

    void opacitySliderUsed(Object* sender);
    void saveButtonUsed(Object* sender) override;
    void saveAsButtonUsed(Object* sender) override;
    void closeButtonUsed(Object* sender) override;

    // The render pass of the shared preview: the two pictures composited with the shown mode
    // (nullptr: nothing shown, or no frame came back).
    Ref<KXBuffer> previewBuffer() override;
    void prepareToBeDeleted() override;

    // Outlets.
    Ref<ui::TextField> opacityLabel;
    Ref<ui::ScrollView> scrollView;
    Ref<ui::Slider> opacitySlider;
    Ref<PopUpButtonUIObjectControl> topSourceStrip, bottomSourceStrip;

protected:
    AssetRefCompModeInspector();
    // Sets the upper layer to the asset's mode and shows its panel (or none).
    void showAsset(const Ref<AssetRefCompMode>& asset) override;

private:
    void showPanel(const Ref<ui::View>& panel);
    // The player's picture (or the stand-in while it plays nothing) into the layer, fitted.
    void feed(AssetPreviewSource& player, Compositee& layer, bool top);

    Ref<Compositor> compositor_;
    std::shared_ptr<FilePlayerPreviewSource> topPlayer_, bottomPlayer_;
    Ref<Compositee> topCompositee_, bottomCompositee_;
    Ref<MutLockArray<Compositee>> resourcesArray_;
    mutable std::mutex holderLock_;
    Ref<CIFilterHolder> holder_;  // under holderLock_
    std::mutex standInLock_;
    Ref<KXBuffer> topStandIn_, bottomStandIn_;  // under standInLock_, made on the render thread
};
