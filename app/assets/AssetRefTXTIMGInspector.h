#pragma once
// "TXT/Img Src Asset Inspector": one text or image source at a time, in the workspace
// inspector. It shows the asset's name and description (editable for user-made copies only)
// and its composition's path, runs the composition in its own holder at 1280 x 720 and shows
// the holder's parameter controls, feeds the shared preview with the holder's frames (a text
// source gets a fixed sample text once its composition is ready), and saves the controls'
// values into the asset (Save), makes a copy from the stored values (Save As), reloads them
// (Revert) or closes. An image source is shown over the frames of a second source picked in a
// strip under the name ("Checkerboard" at first; the strip is hidden for text sources); with no
// composition-scene runtime its style passes that image through unchanged. Main thread, but for
// the render pass.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/assets/AssetInspector.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetPreviewSource.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "platform/ui/ScrollView.h"

class VuoCompHolder;

class AssetRefTXTIMGInspector : public AssetInspector<AssetRefTXTIMG, AssetMgrTXTIMG>, public BufferPreviewSource {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "TXT/Img Src Asset Inspector";
    static constexpr const char* kDefaultImageSource = "Checkerboard";
    static const std::string& sampleText();

    // The one inspector, made and registered on first use.
    static Ref<AssetRefTXTIMGInspector> install();
    // The inspector once install() has made it, else nullptr.
    static Ref<AssetRefTXTIMGInspector> existing();

    void setUIItemDescription(const std::string& description) override;
    // The holder that runs the shown Vuo source; nullptr for none.
    Ref<VuoCompHolder> vuoHolder() const;
    // Whether the sample text has reached the shown text source.
    bool sampleTextHandedOver() const { return sampleHandedOver_.load(); }

    void saveButtonUsed(Object* sender) override;
    void saveAsButtonUsed(Object* sender) override;
    void closeButtonUsed(Object* sender) override;

    // The render pass of the shared preview: a frame of the holder, or for an image source the
    // picked source's picture (nullptr: black).
    Ref<KXBuffer> previewBuffer() override;
    // The source that feeds an image source (its strip picks it); nullptr while no source maker
    // is installed.
    const std::shared_ptr<AssetPreviewSource>& imageSource() const { return imageSource_; }
    // The image source's picture comes from the strip's entry of that title.
    void useImageSourceNamed(const std::string& title);
    void prepareToBeDeleted() override;

    // Outlets.
    Ref<ui::TextField> pathFieldLabel, pathField;
    Ref<ui::ScrollView> scrollView;
    Ref<ui::View> imageSourceStrip;  // shown for image sources only

protected:
    AssetRefTXTIMGInspector();
    // The path, the holder and its controls.
    void showAsset(const Ref<AssetRefTXTIMG>& asset) override;
    // Nothing shown: the next source loads its composition afresh, even from the same file, so
    // Revert and a later show drop what the controls held.
    void didUninspect() override;

private:
    // Loads the asset's composition and stored values into the holder, and shows its controls.
    void loadHolder(const AssetRefTXTIMG& asset);

    mutable std::mutex holderLock_;
    Ref<VuoCompHolder> holder_;  // under holderLock_
    std::string holderPath_;     // what the holder runs
    std::atomic<bool> sampleHandedOver_{false};
    const std::shared_ptr<AssetPreviewSource> imageSource_;
    AssetPreviewPicture imagePicture_;
};
