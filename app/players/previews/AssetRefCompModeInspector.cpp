#include "app/players/previews/AssetRefCompModeInspector.h"

#include <cmath>
#include <vector>

#include "app/assets/AssetInspectorFields.h"
#include "app/effects/coreimage/CIFilterHolder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/players/previews/FilePlayerPreviewSource.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/compositing/CompositeeFilter.h"
#include "app/render/compositing/Compositor.h"
#include "platform/basics/MutLockArray.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
const gfx::Size kPlayerSize(1280, 720);
constexpr const char* kRefresh = "-[AssetRefCompModeInspector refresh]";

// The stand-in pictures, player-sized: a warm burst on deep blue (upper), a grey checkerboard
// (lower).
Ref<KXBuffer> drawStandIn(bool top) {
    const int w = kPlayerSize.width, h = kPlayerSize.height;
    return asset_inspector::drawnBuffer(w, h, [&](int x, int y, uint8_t* p) {
        if (top) {
            // Both offsets are measured from the centre in half-heights, which keeps the burst
            // round: at 1280 x 720, dy runs from -1 to about 1 and dx from about -1.78 to 1.78.
            const double dx = (x - w / 2.0) / (h / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            const double rays = 0.5 + 0.5 * std::cos(12 * std::atan2(dy, dx));
            // The cosine gives twelve rays, which fade out as r reaches 1. At the centre the sum
            // exceeds 1 and is clamped, giving the colour 255, 200, 0; where glow reaches 0 the
            // colour is 40, 30, 120.
            const double glow = std::clamp(1.2 - r + 0.25 * rays * (1 - std::min(r, 1.0)), 0.0, 1.0);
            p[0] = uint8_t(std::lround(40 + 215 * glow));
            p[1] = uint8_t(std::lround(30 + 170 * glow * glow));
            p[2] = uint8_t(std::lround(120 * (1 - glow)));
        } else {
            // Squares are 80 pixels wide. At x = 100, y = 20 the sum is 1 + 0, which is odd, so
            // the pixel gets the lighter 0xd0.
            p[0] = p[1] = p[2] = ((x / 80) + (y / 80)) % 2 ? 0xd0 : 0x40;
        }
        p[3] = 0xff;
    });
}

}  // namespace

AssetRefCompModeInspector::AssetRefCompModeInspector()
    : AssetInspector(kName),
      compositor_(Compositor::make()),
      topPlayer_(std::make_shared<FilePlayerPreviewSource>(kPlayerSize, kTopSourceName)),
      bottomPlayer_(std::make_shared<FilePlayerPreviewSource>(kPlayerSize, kBottomSourceName)),
      topCompositee_(Compositee::make()),
      bottomCompositee_(Compositee::make()),
      resourcesArray_(MutLockArray<Compositee>::make()) {
    // The array is filled once, upper layer first. Later changes edit the two layers in place, so
    // the array itself stays the same from pass to pass.
    resourcesArray_->writeLocked([&] {
        resourcesArray_->addObject(topCompositee_);
        resourcesArray_->addObject(bottomCompositee_);
    });
}

Ref<AssetRefCompModeInspector> AssetRefCompModeInspector::install() {
    if (!ui::Application::exists()) return nullptr;
    return installOnce<AssetRefCompModeInspector>();
}

void AssetRefCompModeInspector::installAsInspector() {
    // Only the maker is handed over here; the inspector itself is not built until the maker is
    // called.
    AssetRefCompMode::inspectorMaker.install([]() -> Ref<InspectorObject> { return install(); });
}

Ref<CIFilterHolder> AssetRefCompModeInspector::filterHolder() const {
    std::lock_guard lock(holderLock_);
    return holder_;
}

void AssetRefCompModeInspector::setUIItemDescription(const std::string& description) {
    AssetInspector::setUIItemDescription(description);
    topPlayer_->setUIItemDescription(description);
    bottomPlayer_->setUIItemDescription(description);
}

void AssetRefCompModeInspector::showAsset(const Ref<AssetRefCompMode>& asset) {
    const std::string resource = asset->resourceName().value_or("");
    Ref<ui::View> panel;
    switch (asset->type()) {
        case AssetRefCompMode::kGLSLType:
            topCompositee_->edit([&] {
                topCompositee_->setGlCompFlag(false);
                topCompositee_->setCompMode(kCompModeGLSL);
                topCompositee_->setGLSLCompName(resource);
            });
            break;
        case AssetRefCompMode::kCompositionSceneType:
            topCompositee_->edit([&] {
                topCompositee_->setGlCompFlag(false);
                topCompositee_->setCompMode(kCompModeQuartzComposer);
            });
            // No composition-scene runtime exists here, so no scene has a parameter panel.
            KXLog("\t\terr: couldn't find UIBUilder %s", kRefresh);
            break;
        case AssetRefCompMode::kCoreImageType: {
            Ref<CIFilterHolder> holder;
            {
                // One holder serves every image-filter asset and merely gets a new filter each
                // time. The local reference lets the rest of the case work on it without keeping
                // holderLock_.
                std::lock_guard lock(holderLock_);
                if (!holder_) holder_ = CIFilterHolder::initWithCIFilter(nullptr, nullptr, gfx::Size{1, 1});
                holder = holder_;
            }
            Ref<CompositeeFilter> filter = CompositeeFilter::filterWithName(resource);
            topCompositee_->edit([&] {
                topCompositee_->setGlCompFlag(false);
                // The layer's filter is replaced only when the resource name resolves to one.
                if (filter) topCompositee_->safelySetCICompositionFilter(filter);
                topCompositee_->setCompMode(kCompModeCoreImage);
                topCompositee_->setCICompHolder(holder);
            });
            if (holder) {
                // The new filter goes in before the builder is fetched, and the stored values are
                // loaded before the panel is made from that builder.
                holder->setFilter(CIFilter::filterWithName(resource));
                if (const Ref<UIBuilder>& builder = holder->uiBuilder()) {
                    if (const Value stored = asset->assetSnapDict(); stored.isDictionary())
                        builder->loadSnapshot(stored);
                    // The 260 is a fallback width for when the scroll view outlet has not been
                    // set.
                    const double width = scrollView ? scrollView->contentSize().width : 260;
                    panel = UIBuilderView::initWithPanel(builder, width);
                }
            }
            break;
        }
        default: topCompositee_->setGlCompFlag(false); break;
    }
    // The panel is still null for every type but the image-filter one, and also when the holder
    // has no builder. showPanel() then puts in an empty view one point high, so the previous
    // asset's panel does not stay on screen.
    showPanel(panel);
}

void AssetRefCompModeInspector::showPanel(const Ref<ui::View>& shown) {
    if (!scrollView) return;
    Ref<ui::View> panel = shown ? shown : ui::View::initWithFrame(gfx::Rect(0, 0, scrollView->frame().width(), 1));
    panel->setAutoresizingMask(ui::kViewWidthSizable);
    Ref<ui::ScrollView> scroll = scrollView;
    // The block captures its own references, so the scroll view and the panel both stay alive
    // until it has run, even if the outlet changes meanwhile.
    dispatch::syncMain([scroll, panel] { scroll->setDocumentView(panel); });
}

void AssetRefCompModeInspector::feed(AssetPreviewSource& player, Compositee& layer, bool top) {
    Ref<KXBuffer> picture;
    if (Ref<KXFrame> frame = player.allocAndRenderFrame()) picture = frame->img();
    if (!picture && !player.playing()) {
        // Nothing to play: the stand-in.
        std::lock_guard lock(standInLock_);
        Ref<KXBuffer>& standIn = top ? topStandIn_ : bottomStandIn_;
        if (!standIn) standIn = drawStandIn(top);
        picture = standIn;
    }
    // A player that gives no frame leaves the layer's picture as it was.
    if (!picture) return;
    const gfx::Rect source = picture->srcRect();
    // Only the picture's size counts here, as its own origin is dropped. The result is in preview
    // pixels: a 1280 x 720 picture has to shrink to a quarter to fit the width of 320.
    const gfx::Rect fitted =
        KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, source.width(), source.height()),
                                       gfx::Rect(0, 0, kPreviewWidth, kPreviewHeight), KXSizingMode_Fit);
    layer.edit([&] {
        layer.safelySetBuffer(picture);
        layer.setLayerRect(fitted);
    });
}

Ref<KXBuffer> AssetRefCompModeInspector::previewBuffer() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    // With no asset shown the pass ends before either player is asked for a frame, so the players
    // get no upkeep from it either.
    if (deleted() || !pool || !firstAsset()) return nullptr;
    feed(*topPlayer_, *topCompositee_, true);
    feed(*bottomPlayer_, *bottomCompositee_, false);
    RenderPass pass;
    pass.context = pool->context();
    pass.pool = pool;
    pass.canvasSize = gfx::Size(kPreviewWidth, kPreviewHeight);
    Ref<KXFrame> frame = compositor_->allocAndRenderFrameForCompositeeProtocolArray(
        pass, resourcesArray_, gfx::Size(kPreviewWidth, kPreviewHeight), nullptr);
    // Upkeep waits until the compositor has used both pictures, and runs even when no frame came
    // back.
    topPlayer_->renderUpkeep();
    bottomPlayer_->renderUpkeep();
    return frame ? frame->img() : nullptr;
}

void AssetRefCompModeInspector::opacitySliderUsed(Object*) {
    // Only the upper layer fades. The clamp keeps the opacity within 0 to 1 whatever range the
    // slider is given.
    if (opacitySlider) topCompositee_->setOpacity(std::clamp(opacitySlider->value(), 0.0, 1.0));
}

void AssetRefCompModeInspector::saveButtonUsed(Object*) {
    Ref<AssetRefCompMode> asset = firstAsset();
    // GLSL modes have no values, and no scene has a panel here.
    if (!asset || asset->type() != AssetRefCompMode::kCoreImageType) return;
    Ref<CIFilterHolder> holder = filterHolder();
    if (!holder || !holder->uiBuilder()) return;
    // The snapshot is taken from the holder's live builder. If it is not a dictionary, the asset
    // keeps its earlier values and stays inspected.
    const Value values = holder->uiBuilder()->createSnapshot();
    if (!values.isDictionary()) return;
    asset->setAssetSnapDict(values);
    AssetRefCompMode::uninspectAll();
}

void AssetRefCompModeInspector::saveAsButtonUsed(Object*) {
    Ref<AssetRefCompMode> source = firstAsset();
    Ref<AssetMgrCompModes> library = AssetMgrCompModes::mainInstance();
    if (!source || !library) return;
    // The copy carries the stored values, not the panel's; a copy the search hides is shown too.
    if (Ref<AssetRefCompMode> copy = library->addCopyOf(source); copy && !copy->inspected())
        AssetRefCompMode::inspectThisObject(copy);
}

void AssetRefCompModeInspector::closeButtonUsed(Object*) {
    // The panel's values reach the asset only through Save.
    if (Ref<AssetRefCompMode> asset = firstAsset())
        asset_inspector::closeDroppingEdits(asset, AssetMgrCompModes::mainInstance());
}

void AssetRefCompModeInspector::prepareToBeDeleted() {
    // A call after deletion returns here. Otherwise this class's own parts are torn down first and
    // the base class last.
    if (deleted()) return;
    compositor_->prepareToBeDeleted();
    topPlayer_->prepareToBeDeleted();
    bottomPlayer_->prepareToBeDeleted();
    topCompositee_->prepareToBeDeleted();
    bottomCompositee_->prepareToBeDeleted();
    Ref<CIFilterHolder> holder;
    {
        std::lock_guard lock(holderLock_);
        // The holder is moved out under the lock but torn down after its release, so
        // filterHolder() no longer hands it out and the teardown cannot block on holderLock_.
        holder = std::move(holder_);
        holder_.reset();
    }
    if (holder) holder->prepareToBeDeleted();
    AssetInspector::prepareToBeDeleted();
}

namespace {
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<AssetRefCompModeInspector>(owner);
    if (!i) return {};
    // Positions are counted down from the top edge at 330, with y growing upward. The source
    // strips sit at 277 and 261 and the opacity row at 206; the scroll view runs from 48 to 198,
    // leaving a gap of 8 below that row.
    constexpr double H = 330;
    Ref<InspectorObjectView> pane = asset_inspector::makePane(i, H, H - 30, H - 98);
    // The source strips under the name: upper, then lower.
    auto strip = [&](const std::shared_ptr<FilePlayerPreviewSource>& player, double y) {
        // This call has to come first, because it creates the control that stripControl() returns;
        // until then stripControl() gives nullptr.
        Ref<ui::View> control = player->strip(gfx::Rect(8, y, 268, 15));
        pane->addSubview(control);
        return player->stripControl();
    };
    i->topSourceStrip = strip(i->topPlayer(), H - 53);
    i->bottomSourceStrip = strip(i->bottomPlayer(), H - 69);
    i->opacityLabel = ui::TextField::labelWithString("Opacity:");
    i->opacityLabel->setFrame(gfx::Rect(8, H - 124, 60, 18));
    i->opacitySlider = ui::Slider::initWithFrame(gfx::Rect(70, H - 124, 206, 18));
    i->opacitySlider->setRange(0, 1);
    i->opacitySlider->setValue(1);
    i->opacitySlider->setAction(ui::Action::bind(i, &AssetRefCompModeInspector::opacitySliderUsed));
    i->scrollView = ui::ScrollView::initWithFrame(gfx::Rect(8, 48, 268, H - 180));
    i->scrollView->setHasVerticalScroller(true);
    i->scrollView->setAutoresizingMask(ui::kViewWidthSizable);
    for (const Ref<ui::View>& v :
         std::initializer_list<Ref<ui::View>>{i->opacityLabel, i->opacitySlider, i->scrollView})
        pane->addSubview(v);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(AssetRefCompModeInspector, buildInspector)
