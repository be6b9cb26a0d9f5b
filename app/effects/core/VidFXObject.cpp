/*
 * Carries one effect's on/off switch, wet/dry amount and composition mode from its controls and
 * snapshots to the frames it processes. The setters store the state and raise a generation
 * counter, so a change can be noticed by comparing numbers. processPassedPtr drops frames for a
 * bypassed or fully dry effect before any work is done; renderAndMix keeps the dry image, runs a
 * render function and mixes both images through a compositor. Title, blend, size and path share
 * one lock, and the compositor has its own, held for the whole mix.
 */
#include "app/effects/core/VidFXObject.h"

#include <cmath>

#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/core/VidFXChain.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"

Hook<Ref<VidFXCompositor>()> vidfxservices::makeCompositor("vidfxservices::makeCompositor");

namespace {
// The image-filter composition a menu title names (its display name or its name), or "".
std::string compositionFilterNamed(const std::string& title) {
    for (const auto& name : CIFilter::filterNamesInCategory(kCICategoryCompositeOperation)) {
        const Value display = CIFilter::classAttributesForName(name)[kCIAttributeFilterDisplayName];
        // The filter's own name is returned even when the display name matched, because the blend
        // stores the former.
        if (name == title || (display.isString() && display.asString() == title)) return name;
    }
    return "";
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

VidFXObject::VidFXObject() : localCIQCWarningType_(CIQCWarningView::warningType()) {}

bool VidFXObject::init() {
    wetDrySlider_ = SliderUIObject::make();
    wetDrySlider_->setSliderName(std::string("Wet/Dry"));
    wetDrySlider_->setTarget(selfRef<Object>());
    // Held weakly, since the slider keeps this action: a strong reference would keep the slider
    // alive through itself.
    WeakRef<SliderUIObject> weakSlider = wetDrySlider_;
    wetDrySlider_->setAction([weakSlider](const Ref<Object>& target, const Ref<Object>&) {
        auto effect = std::dynamic_pointer_cast<VidFXObject>(target);
        auto slider = weakSlider.lock();
        if (effect && slider) effect->wetDrySliderUsed(*slider);
    });
    wetDrySlider_->setDoubleValue(1.0, true);
    enableButton_ = ButtonUIObject::make();
    enableButton_->setButtonType(ButtonUIObject::kToggle);
    enableButton_->setTitle("Off");
    enableButton_->setTitle2("On");
    enableButton_->setDefaultValue(true);
    enableButton_->setBoolValueAndOutput(true, false);
    bindModelAction(enableButton_, selfRef<VidFXObject>(),
                    [](VidFXObject& effect, ButtonUIObject& button) { effect.setEnableState(button.boolValue()); });
    compModePopUp_ = PopUpButtonUIObject::make();
    compModePopUp_->addItemsWithTitles({kCompModeGLAdd, kCompModeGLOver});
    bindModelAction(compModePopUp_, selfRef<VidFXObject>(), [](VidFXObject& effect, PopUpButtonUIObject& popUp) {
        if (popUp.selectedItem()) effect.selectCompMode(popUp.titleOfSelectedItem());
    });
    selectCompMode(kCompModeGLOver);
    return true;
}

void VidFXObject::logBail(const char* caller) { KXLog("\t\terr: %s - BAIL", caller); }

Ref<VidFXObject> VidFXObject::takeSettingsInto(const Ref<VidFXObject>& copy) {
    if (!copy) return nullptr;
    // Besides the name, the snapshot is the only carrier: a setting that createSnapshot leaves out
    // does not reach the copy.
    copy->loadSnapshot(createSnapshot());
    copy->setName(name());
    return copy;
}

void VidFXObject::loadInterfaceOnMainThread() {
    // Without a window system (offline rendering, model tests) effects have no view.
    if (!ui::Application::exists()) return;
    if (dispatch::isMainThread()) {
        loadInterfaceFile();
        return;
    }
    // The queued work holds the effect weakly, so one released or deleted before the main thread
    // gets to it is skipped.
    WeakRef<VidFXObject> weak = selfRef<VidFXObject>();
    dispatch::async(dispatch::main(), [weak] {
        auto effect = weak.lock();
        if (!effect || effect->deleted()) return;
        effect->loadInterfaceFile();
        // An effect that joined a shown chain meanwhile takes its place there now.
        Ref<ObjectChain> owner = effect->chain();
        Ref<ui::View> chainView = owner ? owner->chainView() : nullptr;
        if (Ref<ui::View> view = effect->objectView(); view && chainView) {
            chainView->addSubview(view);
            owner->updateChainViewSize();
            owner->recalculateObjectLocations();
        }
    });
}

void VidFXObject::prepareToBeDeleted() {
    if (deleted()) return;
    for (const Ref<KXUIObject>& control :
         {Ref<KXUIObject>(wetDrySlider_), Ref<KXUIObject>(enableButton_), Ref<KXUIObject>(compModePopUp_)})
        if (control) control->prepareToBeDeleted();
    {
        // renderAndMix mixes under this lock, so a mix in progress ends before its compositor is
        // torn down.
        std::lock_guard lock(compositorLock_);
        if (compositor_) compositor_->prepareToBeDeleted();
        compositor_.reset();
    }
    if (auto owner = chain()) owner->removeObject(selfRef<ObjectChainObject>());
    ObjectChainObject::prepareToBeDeleted();
}

// ---- snapshots

Value VidFXObject::createSnapshot() {
    Value snap = ObjectChainObject::createSnapshot();
    // An effect without a path gets no such key, and matchesResourceSnap finds no match in such a
    // snapshot.
    if (auto path = resourcePath()) snap.set("resourcePath", *path);
    // Each control as its own snapshot (value, receivers, senders, presets).
    auto put = [&](const char* key, const Ref<KXUIObject>& control) {
        if (!control) return;
        if (Value s = control->createSnapshot(); !s.isNull()) snap.set(key, std::move(s));
    };
    put("enableButton", enableButton_);
    put("wetDrySlider", wetDrySlider_);
    put("compModeButton", compModePopUp_);
    // The chosen mode also under its older key, which the pop-up's snapshot does not use.
    if (snap["compModeButton"].isDictionary()) snap["compModeButton"].set("title", compModeTitle());
    return snap;
}

void VidFXObject::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    ObjectChainObject::loadSnapshot(snap);
    // A bad entry is logged and skipped; the other entries still load.
    auto bad = [&](const char* key) {
        KXLog("\t\terr: %s - bad value for \"%s\" in %s", "-[VidFXObject loadSnapshot:]", key, className().c_str());
    };
    // The older form held the bare state ({"val"}), which the button's own snapshot reads too.
    if (const Value& enable = snap["enableButton"]; !enable.isNull()) {
        if (enable.isDictionary() && (enable["val"].isNull() || enable["val"].isNumber()) && enableButton_) {
            enableButton_->loadSnapshot(enable);
            // Carries the loaded button value into the bypass flag and raises the generation; the
            // button already agrees, so it is not set again.
            setEnableState(enableButton_->boolValue());
        } else {
            bad("enableButton");
        }
    }
    if (const Value& slider = snap["wetDrySlider"]; !slider.isNull()) {
        if (slider.isDictionary() && wetDrySlider_)
            wetDrySlider_->loadSnapshot(slider);
        else
            bad("wetDrySlider");
    }
    // The pop-up's snapshot names the mode as "selectedItemName"; the older form held the bare
    // title ({"title"}). selectCompMode lists a mode its menu lacks, so the pop-up can choose it.
    if (const Value& mode = snap["compModeButton"]; !mode.isNull()) {
        const Value& name = mode["selectedItemName"].isString() ? mode["selectedItemName"] : mode["title"];
        // The mode is selected before the pop-up's own snapshot loads: selectCompMode checks the
        // title, stores the blend and lists the item that the snapshot then names.
        if (!mode.isDictionary() || !name.isString() || !selectCompMode(name.asString())) {
            bad("compModeButton");
        } else if (compModePopUp_) {
            Value own = mode;
            own.set("title", nullptr);
            own.set("selectedItemName", name);
            compModePopUp_->loadSnapshotAndOutput(own, false);
        }
    }
}

// ---- controls

void VidFXObject::wetDrySliderUsed(const SliderUIObject& sender) {
    if (deleted()) return;
    const double v = sender.doubleValue();
    // std::clamp would let NaN through, since its comparisons with NaN are false; infinities are
    // refused here too.
    if (!std::isfinite(v)) {
        KXLog("\t\terr: %s - ignored a wet/dry value that is not a number", "-[VidFXObject wetDrySliderUsed:]");
        return;
    }
    opacity_.store(std::clamp(v, 0.0, 1.0), std::memory_order_release);
    // Raised after the store, so a reader that sees the new number also sees the new opacity.
    mixGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

void VidFXObject::setEnableState(bool on) {
    if (deleted()) return;
    setBypass(!on);
    mixGeneration_.fetch_add(1, std::memory_order_acq_rel);
    // The comparison ends the round trip: when the button's own action led here, it already shows
    // the value.
    if (enableButton_ && enableButton_->boolValue() != on) enableButton_->setBoolValueAndOutput(on, false);
}

uint64_t VidFXObject::settingsGeneration() const {
    return mixGeneration_.load(std::memory_order_acquire) + parameterGeneration();
}

bool VidFXObject::selectCompMode(const std::string& title) {
    if (deleted()) return false;
    // Filled locally and stored below in one locked step, so an unknown title changes nothing and
    // blend() does not return a half-set mode.
    VidFXBlend blend;
    if (title == kCompModeGLAdd || title == kCompModeGLOver) {
        blend.glCompFlag = true;
        blend.blendSrc = 770;
        // The two GL modes differ only in the destination factor; mixOpacities recognises the
        // additive one by its 1.
        blend.blendDst = title == kCompModeGLAdd ? 1 : 771;
    } else if (endsWith(title, ".fs") && title.size() > 3) {
        // "Glow.fs" comes here; a bare ".fs" has no name before the suffix and goes on to the
        // filter lookup.
        blend.glCompFlag = false;
        blend.compMode = 5;
        blend.glslCompName = title;
    } else if (const std::string filter = compositionFilterNamed(title); !filter.empty()) {
        blend.glCompFlag = false;
        blend.compMode = 2;
        blend.ciFilterName = filter;
    } else {
        KXLog("\t\terr: %s - unknown composition mode \"%s\"", "-[VidFXObject compModeButtonUsed:]", title.c_str());
        return false;
    }
    {
        std::lock_guard lock(fieldLock_);
        compModeTitle_ = title;
        blend_ = blend;
    }
    mixGeneration_.fetch_add(1, std::memory_order_acq_rel);
    // An image-filter mode carries the caution sign while the warning setting asks for it.
    if (compModePopUp_)
        compModePopUp_->setCustomArrowImage(!blend.glCompFlag && blend.compMode == 2 &&
                                                    localCIQCWarningType() == kCIQCWarningCaution
                                                ? kCautionArrowImage
                                                : "");
    showCompModeInPopUp();
    return true;
}

void VidFXObject::showCompModeInPopUp() {
    const std::string title = compModeTitle();
    if (title.empty() || deleted()) return;
    // A pop-up that already shows the title is left alone, as when its own action led here.
    if (!compModePopUp_ || (compModePopUp_->selectedItem() && compModePopUp_->titleOfSelectedItem() == title)) return;
    // A mode the menu lacks (a file gone from the library) is listed at its end.
    if (!compModePopUp_->itemWithTitle(title)) compModePopUp_->addItemWithTitle(title);
    compModePopUp_->selectItemWithTitle(title, false);
}

std::string VidFXObject::compModeTitle() const {
    std::lock_guard lock(fieldLock_);
    return compModeTitle_;
}

VidFXBlend VidFXObject::blend() const {
    std::lock_guard lock(fieldLock_);
    return blend_;
}

void VidFXObject::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    // With the description "Layer 1" and the name "Blur" the text is "Layer 1 -> Vid. FX 'Blur'".
    // The name is read now, so the text does not follow a later rename until this is called again.
    const std::string text =
        description.empty() ? "Vid. FX '" + name() + "'" : description + " -> Vid. FX '" + name() + "'";
    ObjectChainObject::setUIItemDescription(text);
    if (wetDrySlider_) wetDrySlider_->setUIItemDescription(text);
    if (enableButton_) enableButton_->setUIItemDescription(text);
    if (compModePopUp_) compModePopUp_->setUIItemDescription(text + " -> Comp. Mode");
}

// ---- fields

gfx::Size VidFXObject::size() const {
    std::lock_guard lock(fieldLock_);
    return size_;
}

void VidFXObject::setSize(gfx::Size size) { setSizeValue(size); }

void VidFXObject::setSizeValue(gfx::Size size) {
    std::lock_guard lock(fieldLock_);
    size_ = size;
}

std::optional<std::string> VidFXObject::resourcePath() const {
    std::lock_guard lock(fieldLock_);
    return resourcePath_;
}

void VidFXObject::setResourcePath(const std::optional<std::string>& path) {
    std::lock_guard lock(fieldLock_);
    resourcePath_ = path;
}

Ref<VidFXChain> VidFXObject::vidFXChain() const { return std::dynamic_pointer_cast<VidFXChain>(chain()); }

// ---- frames

void VidFXObject::processPassedPtr(void* ptr) {
    if (deleted() || !ptr || bypass()) return;
    // Read once and passed on, so a frame is gated and processed with the same opacity even if the
    // slider moves meanwhile.
    const double a = opacity();
    if (a == 0.0) return;
    // The cast cannot check the type, so callers must pass a KXFrame.
    processFrame(*static_cast<KXFrame*>(ptr), a);
}

std::pair<double, double> VidFXObject::mixOpacities(double a, const VidFXBlend& blend) {
    // Additive means a GL destination factor of 1 or, outside GL, any kind but 3.
    const bool additive = blend.glCompFlag ? blend.blendDst == 1 : blend.compMode != 3;
    // Here the wet image fades in over a fully drawn dry one.
    if (!additive) return {a, 1.0};
    // A crossfade whose middle shows both in full, as {wet, dry}: a = 0.25 gives {0.5, 1}, a = 0.5
    // gives {1, 1} and a = 0.75 gives {1, 0.5}.
    return {std::clamp(2 * a, 0.0, 1.0), std::clamp(2 - 2 * a, 0.0, 1.0)};
}

bool VidFXObject::_checkPassedPtrSize(KXFrame& frame) {
    gfx::Size s;
    // The image decides the size; the depth buffer, then the fbo, stand in only when there is no
    // image.
    if (frame.img())
        s = frame.img()->srcRect().size;
    else if (frame.depth())
        s = frame.depth()->size();
    else if (frame.fbo())
        s = frame.fbo()->size();
    // The negated form also refuses a NaN side.
    if (!(s.width >= 1 && s.height >= 1)) return false;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    // A 1920x1080 image with a 1280x720 depth buffer gets a new 1920x1080 one. A buffer of the
    // right size is kept, and so is the old one when the pool gives none.
    if (pool && (!frame.depth() || frame.depth()->size() != s)) {
        if (Ref<KXBuffer> depth = pool->allocDepthSized(s)) frame.setDepth(depth);
    }
    if (pool && (!frame.fbo() || frame.fbo()->size() != s)) {
        if (Ref<KXBuffer> fbo = pool->allocFBO()) {
            fbo->setSize(s);
            frame.setFbo(fbo);
        }
    }
    if (size() != s) setSize(s);
    return true;
}

Ref<KXBuffer> VidFXOutputChoice::allocOutput(gfx::Size size) const {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    // Outside the rectangle target the ioSurface wish has no effect.
    if (texTarget != kVidFXTexRect) return pool->allocBGR2DTexSized(size);
    return ioSurface ? pool->allocBufferForTexBackedIOSurfaceSized(size) : pool->allocBGRTexSized(size);
}

VidFXOutputChoice VidFXObject::outputChoice() {
    VidFXOutputChoice choice;
    Ref<VidFXChain> owner = vidFXChain();
    if (!owner) return choice;
    // The next enabled effect reads what this one writes, so its wishes pick the texture kind; the
    // defaults hold when this effect is last or the next one makes no choice. The search reads the
    // chain unlocked, so the pass's read lock must be held here.
    if (Ref<VidFXObject> next = owner->findEnabledObjectAfterThis(this); next && next->choosesInputTexture()) {
        if (next->wants2DTex()) choice.texTarget = kVidFXTex2D;
        choice.ioSurface = next->wantsIOSurface();
    }
    return choice;
}

void VidFXObject::renderAndMix(KXFrame& frame, double a,
                               const std::function<void(KXFrame&, const VidFXOutputChoice&)>& render) {
    if (!_checkPassedPtrSize(frame)) return;
    Ref<KXBuffer> dry;
    gfx::Size mixSize{-1, -1};
    // The reference keeps the dry image alive when render puts another in the frame; at full
    // opacity no mix follows, so none is taken.
    if (a != 1.0 && frame.img()) {
        dry = frame.img();
        mixSize = dry->srcRect().size;
    }
    const VidFXOutputChoice choice = outputChoice();
    render(frame, choice);
    // If the image is still the dry one, render put nothing new in the frame, and an additive mix
    // of it with itself would brighten the frame.
    if (a == 1.0 || !frame.img() || frame.img() == dry) return;

    VidFXMix mix;
    mix.dry = dry;
    mix.wet = frame.img();
    mix.blend = blend();
    std::tie(mix.topOpacity, mix.bottomOpacity) = mixOpacities(a, mix.blend);
    // A width of -1 marks a frame that came without an image: the mix then has no dry part and
    // takes the wet size.
    mix.size = mixSize.width < 0 ? mix.wet->srcRect().size : mixSize;
    mix.texTarget = choice.texTarget;
    std::lock_guard lock(compositorLock_);
    // Made at the first mix and kept. While the hook gives none, the frame goes on with its wet
    // image and the next mix asks again.
    if (!compositor_) compositor_ = vidfxservices::makeCompositor();
    if (!compositor_) return;
    // A failed mix also leaves the wet image in the frame.
    if (Ref<KXFrame> mixed = compositor_->allocAndRenderMix(mix); mixed && mixed->img()) frame.setImg(mixed->img());
}

bool VidFXObject::matchesResourceSnap(const Value& snap) const {
    return ObjectChainObject::matchesSnap(snap) && snap["resourcePath"].isString() &&
           snap["resourcePath"].asString() == resourcePath().value_or("");
}

bool VidFXObject::resourceNameMatchesSnap(const Value& snap) const {
    // Only the last path part counts: "/a/Glow.fs" matches "/b/Glow.fs", so a resource in another
    // folder is still recognised.
    return ObjectChainObject::matchesSnap(snap) && snap["resourcePath"].isString() &&
           strings::lastPathComponent(snap["resourcePath"].asString()) ==
               strings::lastPathComponent(resourcePath().value_or(""));
}
