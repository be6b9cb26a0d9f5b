/*
 * Runs the shown text or image source and turns it into preview frames and parameter controls.
 * Showing an asset fills the path field, hands a Vuo composition to one reused holder and puts
 * that holder's controls into the scroll view. The render pass then pulls pictures through
 * previewBuffer, sharing the holder with the loading code under holderLock_. The buttons work on
 * the first inspected asset and change what is shown through the static calls of AssetRefTXTIMG.
 */
#include "app/assets/AssetRefTXTIMGInspector.h"

#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "kits/vuokit/KXVuoComposition.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Window.h"

namespace {
const gfx::Size kPlayerSize(1280, 720);

// The types whose resource is a file.
bool showsPath(int64_t type) {
    switch (type) {
        case 2:
        case 3:
        case 11:
        case 12:
        case 13: return true;
        default: return false;
    }
}
}  // namespace

const std::string& AssetRefTXTIMGInspector::sampleText() {
    // The static is built once, on the first call, even when threads race for it. Its two line
    // breaks split the sample into three paragraphs.
    static const std::string text =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
        "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
        "ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
        "fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt "
        "mollit anim id est laborum.\nSed ut perspiciatis unde omnis iste natus error sit voluptatem accusantium "
        "doloremque laudantium, totam rem aperiam, eaque ipsa quae ab illo inventore veritatis et quasi architecto "
        "beatae vitae dicta sunt explicabo. Nemo enim ipsam voluptatem quia voluptas sit aspernatur aut odit aut "
        "fugit, sed quia consequuntur magni dolores eos qui ratione voluptatem sequi nesciunt.\nNeque porro quisquam "
        "est, qui dolorem ipsum quia dolor sit amet, consectetur, adipisci velit, sed quia non numquam eius modi "
        "tempora incidunt ut labore et dolore magnam aliquam quaerat voluptatem. Ut enim ad minima veniam, quis "
        "nostrum exercitationem ullam corporis suscipit laboriosam, nisi ut aliquid ex ea commodi consequatur.";
    return text;
}

// imageSource_ is const, so an inspector made while the maker returns nothing has no image source
// for its whole life. That is why its uses test it for null.
AssetRefTXTIMGInspector::AssetRefTXTIMGInspector()
    : AssetInspector(kName),
      imageSource_(AssetPreviewSource::maker(kPlayerSize, kDefaultImageSource)),
      imagePicture_(kPlayerSize) {}

void AssetRefTXTIMGInspector::useImageSourceNamed(const std::string& title) {
    if (imageSource_ && !deleted()) imageSource_->useSourceNamed(title);
}

Ref<AssetRefTXTIMGInspector> AssetRefTXTIMGInspector::install() { return installOnce<AssetRefTXTIMGInspector>(); }

Ref<AssetRefTXTIMGInspector> AssetRefTXTIMGInspector::existing() { return existingOnce<AssetRefTXTIMGInspector>(); }

Ref<VuoCompHolder> AssetRefTXTIMGInspector::vuoHolder() const {
    // The caller gets its own reference, which keeps the holder alive after the lock is released
    // even if prepareToBeDeleted empties the member meanwhile.
    std::lock_guard lock(holderLock_);
    return holder_;
}

void AssetRefTXTIMGInspector::setUIItemDescription(const std::string& description) {
    AssetInspector::setUIItemDescription(description);
    if (Ref<VuoCompHolder> holder = vuoHolder()) holder->setUIItemDescription(description);
    if (imageSource_) imageSource_->setUIItemDescription(description);
}

void AssetRefTXTIMGInspector::showAsset(const Ref<AssetRefTXTIMG>& asset) {
    asset_inspector::showPath(pathFieldLabel.get(), pathField.get(), asset->resourceName(), showsPath(asset->type()));
    if (imageSourceStrip) imageSourceStrip->setHidden(asset->isTXT());
    loadHolder(*asset);
}

// First chooses a control view for the asset, then makes it the scroll view's document. Only a Vuo
// asset touches the holder. For other types the old holder stays loaded, and previewBuffer passes
// over it by checking the asset's type.
void AssetRefTXTIMGInspector::loadHolder(const AssetRefTXTIMG& asset) {
    Ref<ui::View> controls;
    Ref<VuoCompHolder> holder;
    if (asset.type() == AssetRefTXTIMG::kVuoType) {
        const std::string path = asset.resourceName().value_or("");
        {
            // The lock keeps a render out while the file changes. With a.vuo loaded, showing b.vuo
            // calls useFile, and showing b.vuo again while the path is still recorded keeps the
            // running composition. If making the holder gave null, the next show tries again.
            std::lock_guard lock(holderLock_);
            if (!holder_)
                holder_ = VuoCompHolder::initWithFile(path, VuoCompHolder::kTextSource, kPlayerSize);
            else if (holderPath_ != path)
                holder_->useFile(path);
            holderPath_ = path;
            holder = holder_;
        }
        if (holder) {
            // The stored values go into the builder before its panel is made from it.
            if (const Value stored = asset.assetSnapDict(); stored.isDictionary() && holder->uiBuilder())
                holder->uiBuilder()->loadSnapshot(stored);
            const double width = scrollView ? scrollView->frame().width() : 260;
            if (holder->uiBuilder()) controls = UIBuilderView::initWithPanel(holder->uiBuilder(), width);
        }
    } else if (asset.type() == AssetRefTXTIMG::kCompositionSceneType &&
               CIQCWarningView::warningType() == kCIQCWarningDisabled) {
        controls = CIQCWarningView::initWithFrame(gfx::Rect(0, 0, 100, 35));
    }
    // Reset only after the holder has its new file. Done earlier, a render in between could hand
    // the text to the old composition and set the flag again, and the new one would go without it.
    sampleHandedOver_.store(false);
    if (!scrollView) return;
    // An asset without controls gets an empty view one unit high, which replaces the controls of
    // the asset shown before.
    if (!controls) controls = ui::View::initWithFrame(gfx::Rect(0, 0, scrollView->frame().width(), 1));
    // The warning view keeps its fixed 100 by 35 size, while other controls follow the scroll
    // view's width.
    if (!std::dynamic_pointer_cast<CIQCWarningView>(controls)) controls->setAutoresizingMask(ui::kViewWidthSizable);
    Ref<ui::ScrollView> scroll = scrollView;
    dispatch::syncMain([scroll, controls] { scroll->setDocumentView(controls); });
}

void AssetRefTXTIMGInspector::didUninspect() {
    // The holder itself is kept for reuse and only its path is forgotten. After a.vuo is closed
    // the recorded path is empty, so showing a.vuo again counts as a change and calls useFile.
    if (firstInspectedObject()) return;
    std::lock_guard lock(holderLock_);
    holderPath_.clear();
}

Ref<KXBuffer> AssetRefTXTIMGInspector::previewBuffer() {
    if (deleted()) return nullptr;
    Ref<AssetRefTXTIMG> asset = firstAsset();
    if (!asset) return nullptr;
    if (asset->isIMG()) {
        // There is no composition-scene runtime to restyle the image: it shows unchanged.
        const bool runs = asset->type() == AssetRefTXTIMG::kCompositionSceneType && !asset->missing();
        return runs ? imagePicture_.next(imageSource_.get()) : nullptr;
    }
    // Held through the whole render, so loadHolder cannot swap the file and prepareToBeDeleted
    // cannot take the holder away in the middle of a frame. Image sources have returned above and
    // do not wait for it.
    std::lock_guard lock(holderLock_);
    if (!holder_ || asset->type() != AssetRefTXTIMG::kVuoType) return nullptr;
    if (asset->isTXT() && !sampleHandedOver_.load() && holder_->readyToRender()) {
        // A text source shows the sample text in place of a file's, on its text-file input,
        // from this frame on.
        const Ref<VuoGLScene> scene = holder_->scene();
        const Ref<KXVuoComposition> comp = scene ? scene->comp() : nullptr;
        if (comp && comp->runnerTxtSrcFileInputPort())
            scene->setValueForInputKey(sampleText(), comp->runnerTxtSrcFileInputPort()->portName());
        // Set even when the composition has no text-file input, so the port is looked up once per
        // load and not for each frame.
        sampleHandedOver_.store(true);
    }
    Ref<KXFrame> frame = holder_->allocAndRenderFrameSized(kPlayerSize);
    return frame ? frame->img() : nullptr;
}

void AssetRefTXTIMGInspector::saveButtonUsed(Object*) {
    Ref<AssetRefTXTIMG> asset = firstAsset();
    if (!asset) return;
    if (asset->type() != AssetRefTXTIMG::kVuoType && asset->type() != AssetRefTXTIMG::kCompositionSceneType) {
        KXLog("\t\terr: asset ref type was %ld, bailing, %s", long(asset->type()),
              "-[AssetRefTXTIMGInspector saveButtonUsed:]");
        return;
    }
    // Without a holder or its controls the stored values stay as they are.
    Ref<VuoCompHolder> holder = asset->type() == AssetRefTXTIMG::kVuoType ? vuoHolder() : nullptr;
    if (holder && holder->uiBuilder())
        if (const Value values = holder->uiBuilder()->createSnapshot(); values.isDictionary())
            asset->setAssetSnapDict(values);
    // Comes last because the controls have to be read while the asset is still shown.
    AssetRefTXTIMG::uninspectAll();
}

void AssetRefTXTIMGInspector::saveAsButtonUsed(Object*) {
    Ref<AssetRefTXTIMG> source = firstAsset();
    Ref<AssetMgrTXTIMG> library = AssetMgrTXTIMG::mainInstance();
    // Save As needs a single source, so it does nothing when more than one asset is inspected.
    if (!source || !library || inspectedObjects()->lockCount() > 1) return;
    Ref<AssetRefTXTIMG> copy = source->copy();
    // copy() keeps the source's ID, so the new asset needs its own before it joins the library.
    copy->setUniqueID(AssetRef::getUniqueIndex());
    // A source named "Title" gives "Title.copy", or "Title.copy 2" when that name is taken.
    copy->setName(library->uniqueCopyName(source->name().value_or("")));
    copy->setDeletable(true);
    library->rawAssets()->lockAddObject(copy);
    // The category list is filled from the raw assets, so this has to follow the add for the copy
    // to be listed.
    library->populateAssetsInCat();
    NotificationCenter::defaultCenter().post(kTXTIMGListChangedNotification);
    AssetRefTXTIMG::inspectThisObject(copy);
}

void AssetRefTXTIMGInspector::closeButtonUsed(Object*) {
    if (!firstAsset()) return;
    AssetRefTXTIMG::uninspectAll();
    // Clears the table's selection too, so no row stays selected with nothing inspected.
    if (Ref<AssetMgrTXTIMG> library = AssetMgrTXTIMG::mainInstance()) library->selectAssetRow(kNotFound);
    NotificationCenter::defaultCenter().post(kTXTIMGListChangedNotification);
}

void AssetRefTXTIMGInspector::prepareToBeDeleted() {
    Ref<VuoCompHolder> holder;
    {
        std::lock_guard lock(holderLock_);
        // The holder is taken out under the lock and torn down after it is released. A render
        // already running finishes first, and a later one finds no holder.
        holder = std::move(holder_);
        holder_.reset();
    }
    if (holder) holder->prepareToBeDeleted();
    if (imageSource_) imageSource_->prepareToBeDeleted();
    AssetInspector::prepareToBeDeleted();
}

namespace {
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<AssetRefTXTIMGInspector>(owner);
    if (!i) return {};
    // With H at 280 the strip spans 235 to 250, the path row 210 to 228 and the scroll view 48 to
    // 176, so the three do not overlap.
    constexpr double H = 280;
    Ref<InspectorObjectView> pane = asset_inspector::makePane(i, H, H - 28, 182);
    // The image source's picker under the name.
    if (i->imageSource()) {
        i->imageSourceStrip = i->imageSource()->strip(gfx::Rect(8, H - 45, 268, 15));
        // Hidden until showAsset meets an image source.
        i->imageSourceStrip->setHidden(true);
        pane->addSubview(i->imageSourceStrip);
    }
    i->pathFieldLabel = ui::TextField::labelWithString("Path:");
    i->pathFieldLabel->setFrame(gfx::Rect(8, 210, 40, 18));
    i->pathField = ui::TextField::labelWithString("");
    i->pathField->setFrame(gfx::Rect(50, 210, 226, 18));
    i->scrollView = ui::ScrollView::initWithFrame(gfx::Rect(8, 48, 268, 128));
    i->scrollView->setHasVerticalScroller(true);
    i->scrollView->setAutoresizingMask(ui::kViewWidthSizable);
    for (const Ref<ui::View>& v : std::initializer_list<Ref<ui::View>>{i->pathFieldLabel, i->pathField, i->scrollView})
        pane->addSubview(v);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(AssetRefTXTIMGInspector, buildInspector)
