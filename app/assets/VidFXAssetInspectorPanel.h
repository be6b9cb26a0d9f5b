#pragma once
// "Video FX & Chain Asset Inspector" with a window system: the shown video-effect asset's name
// and description (editable for saved chains and copies only) and path, the preview (the
// preview player's source, chosen in its pop-up strip, through the asset's temporary chain,
// which the chain inspector shows; a checkerboard while it plays nothing), and Save
// (keeps the edits), Save As (a new "Chain N" with the edits; the source keeps what it had),
// Revert and Close (drop the edits). Which asset is shown is kept by AssetRefVidFXChain's
// inspector; this is its window side. Main thread, but for the preview.

#include <mutex>

#include "app/assets/AssetInspector.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/AssetPreviewSource.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefVidFXChain.h"

class VidFXAssetInspectorPanel : public AssetInspector<AssetRefVidFXChain, AssetMgrVidFX, InspectorObject>,
                                 public BufferPreviewSource {
    friend struct ::ObjectFactory;

public:
    static constexpr int kPreviewWidth = 1280, kPreviewHeight = 720;

    // The one panel, made and registered on first use (main thread).
    static Ref<VidFXAssetInspectorPanel> install();

    void setUIItemDescription(const std::string& description) override;

    void saveButtonUsed(Object* sender) override;
    void saveAsButtonUsed(Object* sender) override;
    void closeButtonUsed(Object* sender) override;

    // The render pass: the preview player's picture (a checkerboard while it plays nothing)
    // through the shown asset's temporary chain (nullptr: black).
    Ref<KXBuffer> previewBuffer() override;
    // The preview plays the source of that title in its pop-up (a layer, "Main Output").
    void usePreviewSourceNamed(const std::string& title);
    // nullptr while no source maker is installed.
    const std::shared_ptr<AssetPreviewSource>& previewSource() const { return source_; }

    // Outlets.
    Ref<ui::TextField> pathFieldLabel, pathField;

protected:
    VidFXAssetInspectorPanel();
    // The path, and whether the chain inspector edits the temporary chain.
    void showAsset(const Ref<AssetRefVidFXChain>& asset) override;

private:
    const std::shared_ptr<AssetPreviewSource> source_;
    AssetPreviewPicture picture_;
};
