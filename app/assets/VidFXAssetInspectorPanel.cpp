/*
 * Ties the inspector of a video-effect asset to its window: the path, the buttons and the moving
 * preview. showAsset brings the path and the chain inspector's editing state in line with the
 * asset, while previewBuffer sends the next source picture through the asset's temporary chain, so
 * edits show before they are saved. Close, Save As and the preview look up firstAsset() at each
 * call and do nothing without it.
 */
#include "app/assets/VidFXAssetInspectorPanel.h"

#include <vector>

#include "app/effects/views/VidFXChainInspector.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// The types whose resource is a file.
bool showsPath(int64_t type) { return type == 2 || type == 3 || type == 11 || type == 12 || type == 13; }
// Together with showsPath this covers types 1 to 13; for a type in neither set showAsset leaves
// the path fields as they were.
bool hidesPath(int64_t type) { return type == 1 || (type >= 4 && type <= 10); }
}  // namespace

VidFXAssetInspectorPanel::VidFXAssetInspectorPanel()
    : AssetInspector(AssetRefVidFXChainInspector::kName),
      source_(AssetPreviewSource::maker(gfx::Size(kPreviewWidth, kPreviewHeight),
                                        AssetRefVidFXChainInspector::kDefaultPreviewSource)),
      picture_(gfx::Size(kPreviewWidth, kPreviewHeight)) {}

Ref<VidFXAssetInspectorPanel> VidFXAssetInspectorPanel::install() { return installOnce<VidFXAssetInspectorPanel>(); }

void VidFXAssetInspectorPanel::setUIItemDescription(const std::string& description) {
    AssetInspector::setUIItemDescription(description);
    if (source_) source_->setUIItemDescription(description);
}

void VidFXAssetInspectorPanel::usePreviewSourceNamed(const std::string& title) {
    if (source_ && !deleted()) source_->useSourceNamed(title);
}

void VidFXAssetInspectorPanel::showAsset(const Ref<AssetRefVidFXChain>& asset) {
    if (showsPath(asset->type()) || hidesPath(asset->type()))
        asset_inspector::showPath(pathFieldLabel.get(), pathField.get(), asset->resourceName(),
                                  showsPath(asset->type()));
    // The chain inspector belongs to the class and not to one asset, so its editing state is set
    // again for each asset shown.
    if (auto chains = std::dynamic_pointer_cast<VidFXChainInspector>(VidFXChain::classInspector()))
        chains->setChainEditable(editable(*asset));
}

void VidFXAssetInspectorPanel::saveButtonUsed(Object*) { AssetRefVidFXChain::uninspectAll(); }

void VidFXAssetInspectorPanel::closeButtonUsed(Object*) {
    Ref<AssetRefVidFXChain> asset = firstAsset();
    // Without a temporary chain there are no edits to drop, and nothing is closed here.
    if (asset && asset->tmpVidFXChain()) asset_inspector::closeDroppingEdits(asset, AssetMgrVidFX::mainInstance());
}

void VidFXAssetInspectorPanel::saveAsButtonUsed(Object*) {
    Ref<AssetRefVidFXChain> source = firstAsset();
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance();
    Ref<VidFXChain> edited = source ? source->tmpVidFXChain() : nullptr;
    // The snapshot is taken from the temporary chain, so the new chain gets the edited state and
    // not the stored one.
    if (source && library && edited) asset_inspector::saveEditsAsNewChain(source, library, edited->createSnapshot());
}

Ref<KXBuffer> VidFXAssetInspectorPanel::previewBuffer() {
    Ref<AssetRefVidFXChain> asset = firstAsset();
    if (deleted() || !asset) return nullptr;
    Ref<KXBuffer> picture = picture_.next(source_.get());
    if (!picture) return nullptr;
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(picture);
    // The chain may put another image into the frame, so the result is read back from the frame. A
    // failed pass gives nullptr rather than the unfiltered picture.
    return asset->passFrameThruTmpChain(*frame) ? frame->img() : nullptr;
}

namespace {
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<VidFXAssetInspectorPanel>(owner);
    if (!i) return {};
    constexpr double H = 175;
    Ref<InspectorObjectView> pane = asset_inspector::makePane(i, H, H - 28, 76);
    i->pathFieldLabel = ui::TextField::labelWithString("Path:");
    i->pathFieldLabel->setFrame(gfx::Rect(8, 104, 40, 18));
    i->pathField = ui::TextField::labelWithString("");
    i->pathField->setFrame(gfx::Rect(50, 104, 226, 18));
    pane->addSubview(i->pathFieldLabel);
    pane->addSubview(i->pathField);
    // The preview's source pop-up under the name.
    if (i->previewSource()) pane->addSubview(i->previewSource()->strip(gfx::Rect(8, H - 45, 268, 15)));
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(VidFXAssetInspectorPanel, buildInspector)
