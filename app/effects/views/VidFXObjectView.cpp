/*
 * Shows one effect of a chain with its switch, mix slider, composition mode pop-up and parameter
 * panel, and accepts effects and assets dropped beside it. buildForEffect attaches the effect and
 * then runs awakeFromNib, which links the controls to the effect's own models and watches its
 * panel. Each panel rebuild leads to rebuildParameterView, which sets the view's height, and
 * updateSprites places the controls from the top down. A drop goes through the vidfxdrops helpers
 * and ends as effects moved before or after this one in the chain.
 */
#include "app/effects/views/VidFXObjectView.h"

#include <algorithm>

#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace vidfxdrops {

// A pasteboard without the asset type is passed over silently; data of that type that cannot be
// decoded is logged and refused.
std::optional<VidFXAssetRef> assetFromPasteboard(const ui::Pasteboard& pasteboard) {
    std::optional<Value::Data> data = pasteboard.dataForType(kAssetRefDragType);
    if (!data) return std::nullopt;
    std::optional<Value> root = keyedarchive::unarchive(*data);
    std::optional<VidFXAssetRef> asset;
    // The data may hold one asset or an array of them; of an array, the first is taken.
    if (root) asset = VidFXAssetRef::fromValue(root->isArray() ? root->at(0) : *root);
    if (!asset)
        KXLog("\t\terr: %s - refused a drop that holds no effect asset", "-[VidFXObjectView concludeDragOperation:]");
    return asset;
}

Ref<VidFXObject> draggedEffect(const ui::DraggingInfo& info, const std::string& chainType) {
    // The source pointer is looked at for a local drag alone, and it must be the view of a chain
    // element.
    auto* source = info.isLocal ? dynamic_cast<ObjectChainObjectView*>(info.source) : nullptr;
    if (!source) return nullptr;
    const std::vector<std::string> types = source->writableTypes();
    // The chain type must be among the types the source writes, so an element from another kind of
    // chain is not taken as an effect.
    if (std::find(types.begin(), types.end(), chainType) == types.end()) return nullptr;
    return std::dynamic_pointer_cast<VidFXObject>(source->object());
}

}  // namespace vidfxdrops

// Called with the composition mode model to set up what fills its menu. The returned object is
// held in compModeFiller_ until the view is torn down.
Hook<Ref<Object>(const Ref<PopUpButtonUIObject>&)> VidFXObjectView::compModeMenuFiller(
    "VidFXObjectView::compModeMenuFiller");

Ref<VidFXObjectView> VidFXObjectView::initWithFrame(const gfx::Rect& frame) { return makeView<VidFXObjectView>(frame); }

std::vector<Ref<Object>> VidFXObjectView::buildForEffect(const Ref<Object>& owner) {
    auto effect = std::dynamic_pointer_cast<VidFXObject>(owner);
    if (!effect) return {};
    Ref<VidFXObjectView> view = initWithFrame(defaultFrame());
    // The effect must be attached before awakeFromNib, which reads object() to find the models;
    // without it the controls would stay unlinked.
    view->attachElement(effect);
    view->awakeFromNib();
    return {view};
}

void VidFXObjectView::generalInit() {
    FXObjectView::generalInit();
    // The controls show the effect's own models once it is attached (awakeFromNib).
    enableButton_ = KXButton::initWithFrame(gfx::Rect(0, 0, 35, 13));
    enableButton_->setButtonType(KXButton::kToggle);
    enableButton_->setTitle("Off");
    enableButton_->setTitle2("On");
    // Shows "On" until the effect's model takes over, and sends no output while doing so.
    enableButton_->setIntValueAndOutput(1, false);
    wetDrySlider_ = SliderUIObjectControl::make(gfx::Rect(0, 0, 10, 10));
    wetDrySlider_->setAutoresizingMask(10);
    compModeButton_ = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(0, 0, 10, 10));
    compModeButton_->setAutoresizingMask(9);
    Ref<KXSprite> warning = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect(1, 1, 1, 1));
    warning->setDelegate(selfRef<Object>());
    warning->setDrawCallback(&VidFXObjectView::drawWarningSprite);
    warningSprite_ = warning;
}

void VidFXObjectView::awakeFromNib() {
    addSubview(enableButton_);
    addSubview(wetDrySlider_);
    addSubview(compModeButton_);
    if (auto effect = std::dynamic_pointer_cast<VidFXObject>(object())) {
        if (const Ref<ButtonUIObject>& enable = effect->enableButton()) {
            // The button's own model is removed first, so the switch is driven by the effect's
            // model alone.
            enableButton_->deleteLocalButtonUIObject();
            enable->addView(enableButton_->viewLink());
        }
        if (const Ref<SliderUIObject>& mix = effect->wetDrySlider()) {
            mix->addView(wetDrySlider_->viewLink());
            mix->setEnabled(effect->mixControlsEnabled());
        }
        if (const Ref<PopUpButtonUIObject>& mode = effect->compModePopUp()) {
            compModeFiller_ = compModeMenuFiller(mode);
            mode->addView(compModeButton_->viewLink());
            mode->setEnabled(effect->mixControlsEnabled());
        }
        if (Ref<UIBuilder> panel = effect->parameterPanel()) {
            // The observer holds the view weakly, so waiting for a notification does not keep it
            // alive, and the weak reference is locked again when the rebuild runs on the main
            // thread.
            WeakRef<VidFXObjectView> weak = selfRef<VidFXObjectView>();
            panelObserver_ = NotificationCenter::defaultCenter().addObserver(
                UIBuilder::kRebuiltNotification, panel, [weak](const Notification&) {
                    dispatch::asyncMainOrNow([weak] {
                        if (Ref<VidFXObjectView> self = weak.lock()) self->rebuildParameterView();
                    });
                });
        }
    }
    syncControls();
    FXObjectView::awakeFromNib();
    // The observer is registered by now, so if the panel still has a rebuild pending, this call
    // returns early and the notification brings the next one.
    rebuildParameterView();
}

Ref<PopUpButtonUIObject> VidFXObjectView::compModePopUp() const {
    auto effect = std::dynamic_pointer_cast<VidFXObject>(object());
    return effect ? effect->compModePopUp() : nullptr;
}

// Brings the panel's view and this view's height in line with the panel. It can run repeatedly:
// the panel view is replaced only when the panel or its keys differ, and the frame is set only
// when the size changes.
void VidFXObjectView::rebuildParameterView() {
    auto effect = std::dynamic_pointer_cast<VidFXObject>(object());
    if (deleted() || !effect) return;
    Ref<UIBuilder> panel = effect->parameterPanel();
    if (panel && panel->rebuildPending()) return;  // the rebuilt notification follows
    // The same items keep their views and are laid out again (a grid or its size may have changed).
    const bool same =
        panel && parameterView_ && parameterView_->panel() == panel && parameterView_->keys() == panel->keys();
    if (parameterView_ && !same) {
        parameterView_->removeFromSuperview();
        parameterView_.reset();
    }
    const double rows = panel && !panel->keys().empty() ? UIBuilderView::heightForPanel(*panel, bounds().width()) : 0;
    // The sum mirrors updateSprites: title bar, 28 for the mix row, the subclass's rows, then the
    // panel. With control rows of 48 and a panel of 100, the control rows start at y 148 and end
    // at y 100, where the panel's top edge lies. Changing one place means changing the other.
    const double height = std::max(defaultFrame().height(), barHeight() + 28 + controlRowsHeight() + rows);
    if (rows > 0 && !parameterView_) {
        parameterView_ = UIBuilderView::initWithPanel(panel, bounds().width());
        parameterView_->setAutoresizingMask(ui::kViewWidthSizable);
        addSubview(parameterView_);
    }
    const gfx::Size size(frame().width(), height);
    if (collapsedFlag()) {
        // A collapsed view keeps its frame; the new size is just recorded for when it expands.
        setExpandedSize(size);
    } else if (frame().size != size) {
        const gfx::Rect f = frame();
        // The y origin moves so that the top edge stays put: a view at y 100 growing from 80 to
        // 120 high moves to y 60, and its top remains 180.
        setFrame(gfx::Rect(f.x(), f.y() + f.height() - height, f.width(), height));
        setExpandedSize(size);
        setSpritesNeedUpdate(true);
        // A new height shifts the neighbours, so the chain view is resized first and its elements
        // are then placed again.
        if (Ref<ObjectChain> chain = effect->chain()) {
            chain->updateChainViewSize();
            chain->recalculateObjectLocations();
        }
    }
    if (parameterView_) {
        parameterView_->setFrame(gfx::Rect(0, 0, bounds().width(), rows));
        parameterView_->autoPositionInterface();
    }
}

// Has the effect show its current composition mode in the pop-up. Since drawRect calls this too, a
// mode changed elsewhere appears at the next draw.
void VidFXObjectView::syncControls() {
    auto effect = std::dynamic_pointer_cast<VidFXObject>(object());
    if (deleted() || !effect) return;
    effect->showCompModeInPopUp();
}

void VidFXObjectView::prepareToBeDeleted() {
    if (deleted()) return;
    // The controls leave the effect's models, which stay with the effect.
    if (enableButton_) enableButton_->prepareToBeDeleted();
    if (wetDrySlider_) wetDrySlider_->prepareToBeDeleted();
    if (compModeFiller_) compModeFiller_->prepareToBeDeleted();
    if (compModeButton_) compModeButton_->prepareToBeDeleted();
    // Ends further rebuild notifications. A rebuild already queued may still arrive, and the
    // deleted() test in rebuildParameterView stops it.
    NotificationCenter::defaultCenter().removeObserver(panelObserver_);
    FXObjectView::prepareToBeDeleted();
}

void VidFXObjectView::setElementEnabled(ObjectChainObject& element, bool on) {
    if (auto* effect = dynamic_cast<VidFXObject*>(&element)) effect->setEnableState(on);
}

ui::View* VidFXObjectView::enableSwitchView() const { return enableButton_.get(); }

void VidFXObjectView::viewDidMoveToSuperview() {
    FXObjectView::viewDidMoveToSuperview();
    auto effect = std::dynamic_pointer_cast<VidFXObject>(object());
    Ref<ObjectChain> chain = effect ? effect->chain() : nullptr;
    // The chain's manager supplies the drag type, so an effect that is not in a chain registers
    // nothing.
    if (Ref<ObjectChainManager> manager = chain ? chain->chainManager() : nullptr)
        registerForDraggedTypes({manager->chainType(), kAssetRefDragType});
}

bool VidFXObjectView::showsWarningSign() const {
    auto effect = std::dynamic_pointer_cast<VidFXObject>(object());
    // Only the caution level gets a sign, and only for effects that report usesCIQC().
    return effect && effect->usesCIQC() && CIQCWarningView::warningType() == kCIQCWarningCaution;
}

void VidFXObjectView::updateSprites() {
    FXObjectView::updateSprites();
    // enableButton_ is the first control generalInit makes, and its test stands for the slider and
    // the pop-up as well.
    if (deleted() || !enableButton_) return;
    const gfx::Rect b = bounds();
    // The mix controls in one row under the title bar: the slider, then the pop-up, wide
    // enough for the composition modes' names.
    const double y = b.height() - barHeight() - 24, w = b.width() - 4;
    // In a view 300 wide the slider spans x 2 to 174 and the pop-up x 178 to 298. The slider gives
    // way as the view narrows, down to 10, while the pop-up keeps its 120.
    const gfx::Rect slider(2, y, std::max(10.0, w - 124), 20), popUp(b.width() - 122, y, 120, 20);
    if (wetDrySlider_->frame() != slider) wetDrySlider_->setFrame(slider);
    if (compModeButton_->frame() != popUp) compModeButton_->setFrame(popUp);
    if (Ref<KXSprite> warning = warningSprite()) {
        const gfx::Rect button = enableButton_->frame();
        const double h = button.height();
        // A square as high as the switch, 2 to the left of it: for a switch 13 high it starts 15
        // before the switch.
        warning->setRect(gfx::Rect(button.x() - (h + 2), button.y(), h, h));
    }
    layoutControlRows(y - 4);
}

void VidFXObjectView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    syncControls();
    FXObjectView::drawRect(dirty, ctx);
}

void VidFXObjectView::drawWarningSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    // The sprite exists for every effect view, so whether a sign is due is decided here at each
    // draw.
    if (deleted() || !ctx || !showsWarningSign()) return;
    CIQCWarningView::drawCautionSign(*ctx, sprite->rect());
}

void VidFXObjectView::concludeDragOperation(const ui::DraggingInfo& info) {
    // Read before the base call, which ends the drop display and may reset the flag that tells the
    // upper half from the lower.
    const bool before = dragTopFlag();
    FXObjectView::concludeDragOperation(ui::DraggingInfo{});  // ends the drop display only
    auto target = std::dynamic_pointer_cast<VidFXObject>(object());
    Ref<ObjectChain> chain = target ? target->chain() : nullptr;
    auto manager = chain ? std::dynamic_pointer_cast<VidFXChainManager>(chain->chainManager()) : nullptr;
    if (deleted() || !manager || !allowDrop()) return;
    auto placeBeside = [&](const Ref<VidFXObject>& effect) {
        // Covers a failed copy and an effect dropped on itself; neither changes the chain.
        if (!effect || effect == target) return;
        if (before)
            chain->moveObjectToBeforeObject(effect, target);
        else
            chain->moveObjectToAfterObject(effect, target);
    };
    // A dragged chain element takes precedence over the pasteboard: once one is found, the drop
    // ends here whatever the operation mask.
    if (Ref<VidFXObject> dragged = vidfxdrops::draggedEffect(info, manager->chainType())) {
        // The mask is compared as a whole: exactly copy inserts a duplicate, exactly move
        // relocates the dragged effect, and other values leave the chain as it is.
        if (info.sourceOperationMask == ui::kDragOperationCopy)
            placeBeside(dragged->copyEffect());
        else if (info.sourceOperationMask == ui::kDragOperationMove)
            placeBeside(dragged);
        return;
    }
    if (!info.pasteboard) return;
    std::optional<VidFXAssetRef> asset = vidfxdrops::assetFromPasteboard(*info.pasteboard);
    if (!asset) return;
    auto effects = manager->createObjectArrayFromAssetRef(&*asset);
    if (!effects) return;
    for (auto it = effects->rbegin(); it != effects->rend(); ++it) placeBeside(*it);
}
