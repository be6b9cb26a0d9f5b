/*
 * Runs video frames through one or two colour lookup textures on the GPU, the second effect also
 * passing a mix value to its shader. The LUT list becomes items_ and pop-up entries; using an
 * entry looks its path up in the current list and puts the LUT found into the slot, and rendering
 * takes its LUTs from the slots. A list reload rebuilds the entries and resolves the choices
 * again, including stored ones that arrived before the folders were read. lutLock_ guards the
 * items, slot LUTs and pending choices, while renderLock_ guards the scene, so a long render does
 * not block a choice.
 */
#include "app/effects/luts/KXLUT.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/effects/core/VidFXKind.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

JEXO_REGISTER_KIND(KXLUT, "VidFXObject", nullptr, (ClassRegistry::Kind{std::nullopt, 30, VidFXKind::builtIn<KXLUT>()}))
JEXO_REGISTER_KIND(KXLUTMixer, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{std::nullopt, 40, VidFXKind::builtIn<KXLUTMixer>()}))

std::string KXLUTEffect::shownTitle(const LUTPopUpItem& item) {
    // The mark goes only on the shown text; items_ and the represented objects keep the plain
    // title.
    return item.failed ? item.title + kLUTFailedMark : item.title;
}

// The pop-ups must exist before populateLUTPUB, which uses them unchecked. The reload observer
// comes last, so a failed renderer leaves none registered.
bool KXLUTEffect::init() {
    if (!VidFXObject::init()) return false;
    setName(name_);
    for (int s = 0; s < lutCount(); ++s) {
        Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
        bindModelAction(popUp, selfRef<KXLUTEffect>(), [s](KXLUTEffect& fx, PopUpButtonUIObject&) {
            // A choice made now replaces one waiting for the list.
            if (!fx.loadingChoice_) {
                // While loadLUTChoice runs, the pop-up's action also lands here; clearing then
                // would lose the choice just put aside.
                std::lock_guard lock(fx.lutLock_);
                fx.slots_[size_t(s)].pendingChoice = Value();
            }
            fx.lutPopUpUsed(s);
        });
        slots_[size_t(s)].popUp = std::move(popUp);
    }
    if (!makeRenderer()) return false;
    populateLUTPUB();
    // Item 0 is the identity LUT, which heads the list. Selecting it through the action is what
    // fills the slot's LUT.
    for (int slot = 0; slot < lutCount(); ++slot) selectItem(slot, 0);
    // A weak reference, so that the observer does not keep the effect alive.
    WeakRef<KXLUTEffect> weak = selfRef<KXLUTEffect>();
    reloadToken_ = NotificationCenter::defaultCenter().addObserver(
        kCubeLUTReloadNotification, nullptr, [weak](const Notification&) {
            if (Ref<KXLUTEffect> self = weak.lock(); self && !self->deleted()) self->lutListReloaded();
        });
    return true;
}

// The items are rebuilt first, because both pending choices and shown items are resolved against
// the new list.
void KXLUTEffect::lutListReloaded() {
    populateLUTPUB();
    for (int slot = 0; slot < lutCount(); ++slot) {
        Value pending;
        {
            std::lock_guard lock(lutLock_);
            // A choice is taken out only once the folders' list is in; until then it waits for the
            // next reload. It is loaded after the lock is released, since loadLUTChoice takes
            // lutLock_ itself.
            if (itemsLoaded_) std::swap(pending, slots_[size_t(slot)].pendingChoice);
        }
        if (!pending.isNull()) loadLUTChoice(slot, pending);
        // The shown items' choices take the new list's LUTs of their files.
        if (selectedItem(slot) >= 0) lutPopUpUsed(slot);
    }
}

bool KXLUTEffect::makeRenderer() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return false;
    // The size is only a starting value: processFrame sets the frame's own size before each
    // render.
    lutScene_ = LUTISFGLScene::initWithSharedContext(pool->sharedContext(), {4, 3});
    if (!lutScene_ || !lutScene_->useFile(paths::resourcesFolder() + "/effects/" + shader_ + ".fs")) return false;
    prepareScene(*lutScene_);
    return true;
}

// One entry per slot, null ones included, so that an index here is still the slot number
// processFrame relies on.
std::vector<Ref<KXCubeLUT>> KXLUTEffect::heldLUTs() const {
    std::vector<Ref<KXCubeLUT>> held;
    std::lock_guard lock(lutLock_);
    for (const Slot& slot : slots_) held.push_back(slot.lut);
    return held;
}

void KXLUTEffect::prepareToBeDeleted() {
    if (deleted()) return;
    if (reloadToken_) NotificationCenter::defaultCenter().removeObserver(reloadToken_);
    reloadToken_ = nullptr;
    {
        // Taking the render lock lets a frame in progress finish before its scene is torn down.
        std::lock_guard lock(renderLock_);
        if (lutScene_) lutScene_->prepareToBeDeleted();
    }
    for (Slot& slot : slots_)
        if (slot.popUp) slot.popUp->prepareToBeDeleted();
    // Declared outside the lock's block, so the LUT references are let go only after lutLock_ is
    // free.
    std::vector<Ref<KXCubeLUT>> previous;
    {
        std::lock_guard lock(lutLock_);
        for (Slot& slot : slots_) previous.push_back(std::exchange(slot.lut, nullptr));
    }
    VidFXObject::prepareToBeDeleted();
}

void KXLUTEffect::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    VidFXObject::setUIItemDescription(description);
    for (size_t s = 0; s < slots_.size(); ++s)
        if (slots_[s].popUp)
            slots_[s].popUp->setUIItemDescription(uiItemDescription() + (s == 0 ? " -> LUT A" : " -> LUT B"));
}

std::vector<LUTPopUpItem> KXLUTEffect::popUpItems() const {
    std::lock_guard lock(lutLock_);
    return items_;
}

Ref<PopUpButtonUIObject> KXLUTEffect::lutPopUp(int slot) const {
    return slot >= 0 && slot < int(slots_.size()) ? slots_[size_t(slot)].popUp : nullptr;
}

// Gives -1 for a slot out of range or a deleted pop-up as well as for no selection.
int KXLUTEffect::selectedItem(int slot) const {
    const Ref<PopUpButtonUIObject> popUp = lutPopUp(slot);
    return popUp && !popUp->deleted() ? int(popUp->selectedItemIndex()) : -1;
}

Ref<KXCubeLUT> KXLUTEffect::lut(int slot) const {
    std::lock_guard lock(lutLock_);
    return slot >= 0 && slot < int(slots_.size()) ? slots_[size_t(slot)].lut : nullptr;
}

void KXLUTEffect::populateLUTPUB() {
    if (deleted()) return;
    std::vector<LUTPopUpItem> items;
    // Asked before the list is fetched. If a load lands in between, the flag is merely too low and
    // its notification repeats the work; the other order could mark the identity-only list as
    // loaded and use up pending choices on it.
    const bool loaded = KXCubeLUT::listLoadedFromDisk();  // then the list below is the loaded one
    for (const Ref<KXCubeLUT>& lut : KXCubeLUT::cubeLUTArray()) {
        std::optional<std::string> title = lut->displayName();
        // LUTs without a name are left out, so an index in items_ need not be an index in the
        // list; LUTs are therefore matched by path.
        if (!title) continue;
        items.push_back({*title, lut->path(), !lut->usable()});
    }
    {
        std::lock_guard lock(lutLock_);
        items_ = items;
        itemsLoaded_ = loaded;
    }
    for (int s = 0; s < lutCount(); ++s) {
        const Ref<PopUpButtonUIObject>& popUp = slots_[size_t(s)].popUp;
        popUp->removeAllItems();
        for (const LUTPopUpItem& item : items)
            if (Ref<PUBMenuItem> entry = popUp->addItemWithTitle(shownTitle(item)))
                entry->setRepresentedObject(LUTItemObject::make(item));
        // Emptying the pop-up lost its selection; this puts it back without running the action.
        showLUTInUse(s);
    }
}

// Finds the item by path, the identity LUT matching through its missing path. With no match the
// index stays -1, and the slot keeps its LUT although no item is shown for it.
void KXLUTEffect::showLUTInUse(int slot) {
    const Ref<KXCubeLUT> inUse = lut(slot);
    int index = -1;
    if (inUse) {
        std::lock_guard lock(lutLock_);
        for (size_t i = 0; i < items_.size() && index < 0; ++i)
            if (items_[i].path == inUse->path()) index = int(i);
    }
    slots_[size_t(slot)].popUp->selectItemAtIndex(index, false);
}

bool KXLUTEffect::selectItem(int slot, int index) {
    if (deleted() || slot < 0 || slot >= lutCount()) return false;
    std::optional<std::string> path;
    {
        // The lock is released before the pop-up is touched, because its action ends in
        // lutPopUpUsed, which takes lutLock_ again.
        std::lock_guard lock(lutLock_);
        if (index < 0 || index >= int(items_.size())) return false;
        path = items_[size_t(index)].path;
    }
    slots_[size_t(slot)].popUp->selectItemAtIndex(index, true);
    const Ref<KXCubeLUT> chosen = lut(slot);
    // Success means that the action really put the item's LUT in the slot: lutPopUpUsed moves the
    // selection back when the file has left the list.
    return selectedItem(slot) == index && chosen && chosen->path() == path;
}

void KXLUTEffect::lutPopUpUsed(int slot) {
    if (deleted() || slot < 0 || slot >= lutCount()) return;
    const PopUpButtonUIObject::Item item = slots_[size_t(slot)].popUp->selectedItem();
    auto chosen = item ? std::dynamic_pointer_cast<LUTItemObject>(item->representedObject()) : nullptr;
    if (!chosen) return;
    const std::optional<std::string>& path = chosen->item().path;
    Ref<KXCubeLUT> found;
    const std::vector<Ref<KXCubeLUT>> list = KXCubeLUT::cubeLUTArray();
    if (!path) {
        // No path stands for the identity LUT, the first in the list.
        if (!list.empty()) found = list.front();
    } else {
        for (const Ref<KXCubeLUT>& lut : list)
            if (lut->path() == path) {
                found = lut;
                break;
            }
    }
    if (!found) {
        // The chosen file is no longer listed, so the pop-up returns to the LUT still in use.
        showLUTInUse(slot);
        return;
    }
    Ref<KXCubeLUT> previous;  // released after the lock: the last release deletes a texture
    std::lock_guard lock(lutLock_);
    previous = std::exchange(slots_[size_t(slot)].lut, found);
    // Objects are compared, not paths, so a newly read LUT of the same file counts as a change.
    if (previous != found) noteLUTSettingChanged();
}

Value KXLUTEffect::createSnapshot() {
    if (deleted()) return Value();
    Value snap = VidFXObject::createSnapshot();
    for (size_t s = 0; s < slots_.size(); ++s) {
        // A choice still waiting for the list is saved in place of the pop-up's state; otherwise a
        // snapshot taken before the folders are read would replace the stored file with the
        // identity LUT.
        Value pending;
        {
            std::lock_guard lock(lutLock_);
            pending = slots_[s].pendingChoice;
        }
        if (!pending.isNull())
            snap.set(snapKey(int(s)), std::move(pending));
        else if (Value popUp = slots_[s].popUp->createSnapshot(); !popUp.isNull())
            snap.set(snapKey(int(s)), std::move(popUp));
    }
    return snap;
}

void KXLUTEffect::loadLUTChoice(int slot, const Value& stored) {
    if (!stored.isDictionary()) {
        KXLog("\t\terr: %s - bad value for \"%s\" in %s", "-[KXLUT loadSnapshot:]", snapKey(slot), className().c_str());
        return;
    }
    {
        std::lock_guard lock(lutLock_);
        // Before the list is in, the choice is kept for lutListReloaded and also tried at once;
        // afterwards no copy is needed.
        slots_[size_t(slot)].pendingChoice = itemsLoaded_ ? Value() : stored;
    }
    loadingChoice_ = true;
    loadStoredChoice(slot, stored);
    loadingChoice_ = false;
}

void KXLUTEffect::loadStoredChoice(int slot, const Value& stored) {
    const Ref<PopUpButtonUIObject>& popUp = slots_[size_t(slot)].popUp;
    // The older form names the chosen LUT by {title, path}; the pop-up's own has neither key.
    if (!stored.has("selectedItemName") && (stored.has("path") || stored.has("title"))) {
        const std::optional<std::string> path =
            stored["path"].isString() ? std::optional<std::string>(stored["path"].asString()) : std::nullopt;
        const std::string title = stored["title"].toString();
        int index = -1;
        {
            std::lock_guard lock(lutLock_);
            // A stored path decides alone; the title counts only without one, and then only among
            // items without a path. Without a match the current selection stays.
            for (size_t i = 0; i < items_.size() && index < 0; ++i)
                if (path ? items_[i].path == path : (!items_[i].path && items_[i].title == title)) index = int(i);
        }
        if (index >= 0) selectItem(slot, index);
        return;
    }
    // A file that failed on one machine and loads on another keeps its choice: the stored name
    // is matched with and without the failure mark.
    Value snap = stored;
    if (const Value& name = stored["selectedItemName"]; name.isString() && !popUp->itemWithTitle(name.asString())) {
        const std::string mark = kLUTFailedMark, text = name.asString();
        // With "Warm" stored and only the marked "Warm" listed, the mark is added; a stored marked
        // name whose file now loads has it cut off.
        const std::string other = text.ends_with(mark) ? text.substr(0, text.size() - mark.size()) : text + mark;
        if (popUp->itemWithTitle(other)) snap.set("selectedItemName", other);
    }
    popUp->loadSnapshot(snap);
}

void KXLUTEffect::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    VidFXObject::loadSnapshot(snap);
    for (int s = 0; s < lutCount(); ++s)
        if (const Value& stored = snap[snapKey(s)]; !stored.isNull()) loadLUTChoice(s, stored);
}

// Each early return leaves the frame's image as it was; the new buffer is set only after a
// successful render.
void KXLUTEffect::processFrame(KXFrame& frame, double a) {
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice& choice) {
        const Ref<KXBuffer> in = f.img();
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        if (!in || !pool) return;
        const gfx::Size s = in->srcRect().size;
        if (!(s.width >= 1 && s.height >= 1)) return;
        // Strong references for the whole render: a reload may drop the list meanwhile.
        const std::vector<Ref<KXCubeLUT>> held = heldLUTs();
        Ref<KXBuffer> out = choice.allocOutput(s);
        if (!out) return;
        std::lock_guard lock(renderLock_);
        // Checked under the lock, as the effect may have been deleted while this thread waited for
        // it.
        if (deleted() || !lutScene_) return;
        for (size_t i = 0; i < held.size(); ++i) {
            const Ref<KXCubeLUT>& lut = held[i];
            const GLuint tex = lut ? lut->cubeTexture() : 0;
            // The texture's edge, not the table's size: a 1-D table of 1024 entries is sampled
            // into a cube of edge min(1024, 65) = 65. Without a texture the shader gets texture 0
            // and edge 1.
            const int edge = tex ? lut->textureEdge() : 1;
            if (i == 0)
                lutScene_->setLUTTextureA(tex);
            else
                lutScene_->setLUTTextureB(tex);
            lutScene_->setNSObjectValForInputKey(Value(double(edge)), i == 0 ? "lutSizeA" : "lutSizeB");
        }
        // Repeated for each frame so that the mixer's current mix reaches the shader.
        prepareScene(*lutScene_);
        lutScene_->setSize(s);
        lutScene_->setFilterInputImageBuffer(in);
        const bool rendered = lutScene_->renderToBuffer(out, s);
        // Cleared even after a failed render, so the scene keeps neither the input buffer nor
        // textures whose LUTs may be released once held goes.
        lutScene_->setFilterInputImageBuffer(nullptr);
        lutScene_->setLUTTextureA(0);
        lutScene_->setLUTTextureB(0);
        if (!rendered) return;
        out->setFlipped(false);
        KXBufferPool::timestampThisBuffer(out);
        f.setImg(out);
    });
}

Ref<KXLUT> KXLUT::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    return makeBuiltIn<KXLUT>(context, size, "-[KXLUT initWithSharedContext:sized:]");
}

// The copy is built on the same context and size, with its own pop-ups and renderer, before it
// takes the settings over.
Ref<VidFXObject> KXLUT::copyEffect() {
    return deleted() ? nullptr : takeSettingsInto(initWithSharedContext(context_, size()));
}

Ref<KXLUTMixer> KXLUTMixer::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    return makeBuiltIn<KXLUTMixer>(context, size, "-[KXLUTMixer initWithSharedContext:sized:]");
}

Ref<VidFXObject> KXLUTMixer::copyEffect() {
    return deleted() ? nullptr : takeSettingsInto(initWithSharedContext(context_, size()));
}

bool KXLUTMixer::init() {
    mixSlider_ = SliderUIObject::make();
    mixSlider_->setSliderName("Mix");
    mixSlider_->setDefaultValue(0.5);
    // Set before the action is bound, so this starting value does not go through mixSliderUsed.
    mixSlider_->setDoubleValue(0.5, false);
    bindModelAction(mixSlider_, selfRef<KXLUTMixer>(),
                    [](KXLUTMixer& fx, SliderUIObject& slider) { fx.mixSliderUsed(slider); });
    return KXLUTEffect::init();
}

void KXLUTMixer::prepareToBeDeleted() {
    if (deleted()) return;
    if (mixSlider_) mixSlider_->prepareToBeDeleted();
    KXLUTEffect::prepareToBeDeleted();
}

void KXLUTMixer::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    KXLUTEffect::setUIItemDescription(description);
    if (mixSlider_) mixSlider_->setUIItemDescription(uiItemDescription());
}

// Goes through the slider, whose action stores the mix, so control and value agree: 1.7 becomes
// 1.0. NaN is refused first because std::clamp would let it through.
void KXLUTMixer::setMix(double v) {
    if (!deleted() && mixSlider_ && std::isfinite(v)) mixSlider_->setDoubleValue(std::clamp(v, 0.0, 1.0), true);
}

void KXLUTMixer::mixSliderUsed(const SliderUIObject& slider) {
    const double v = slider.doubleValue();
    if (deleted() || !std::isfinite(v)) return;
    // exchange returns the old mix, so a change is noted only when the clamped value differs: 0.5
    // set over 0.5 notes nothing.
    if (mix_.exchange(std::clamp(v, 0.0, 1.0)) != std::clamp(v, 0.0, 1.0)) noteLUTSettingChanged();
}

void KXLUTMixer::prepareScene(LUTISFGLScene& scene) { scene.setNSObjectValForInputKey(Value(mix()), "lutMix"); }

Value KXLUTMixer::createSnapshot() {
    Value snap = KXLUTEffect::createSnapshot();
    // A null snapshot means the effect is deleted; it is passed on without a slider entry.
    if (snap.isNull() || !mixSlider_) return snap;
    if (Value slider = mixSlider_->createSnapshot(); !slider.isNull()) snap.set("mixSlider", std::move(slider));
    return snap;
}

void KXLUTMixer::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    KXLUTEffect::loadSnapshot(snap);
    const Value& stored = snap["mixSlider"];
    // A snapshot without a slider entry leaves the current mix in place.
    if (stored.isNull() || !mixSlider_) return;
    if (stored.isDictionary())
        mixSlider_->loadSnapshot(stored);
    else if (stored.isNumber())  // the older form: the bare mix
        setMix(stored.toDouble());
    else
        KXLog("\t\terr: %s - bad value for \"%s\" in %s", "-[KXLUTMixer loadSnapshot:]", "mixSlider",
              className().c_str());
}
