#include "app/effects/luts/KXLUT.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/effects/core/VidFXKind.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Paths.h"

JEXO_REGISTER_KIND(KXLUT, "VidFXObject", nullptr, (ClassRegistry::Kind{std::nullopt, 30, VidFXKind::builtIn<KXLUT>()}))
JEXO_REGISTER_KIND(KXLUTMixer, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{std::nullopt, 40, VidFXKind::builtIn<KXLUTMixer>()}))

std::string KXLUTEffect::shownTitle(const LUTPopUpItem& item) {
    return item.failed ? item.title + kLUTFailedMark : item.title;
}

bool KXLUTEffect::init() {
    if (!VidFXObject::init()) return false;
    setName(name_);
    if (!makeRenderer()) return false;
    populateLUTPUB();
    for (int slot = 0; slot < lutCount(); ++slot) selectItem(slot, 0);
    WeakRef<KXLUTEffect> weak = selfRef<KXLUTEffect>();
    reloadToken_ = NotificationCenter::defaultCenter().addObserver(kCubeLUTReloadNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (Ref<KXLUTEffect> self = weak.lock()) {
                                                                           const Value snap = self->createSnapshot();
                                                                           self->populateLUTPUB();
                                                                           self->loadSnapshot(snap);
                                                                       }
                                                                   });
    return true;
}

bool KXLUTEffect::makeRenderer() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return false;
    lutScene_ = LUTISFGLScene::initWithSharedContext(pool->sharedContext(), {4, 3});
    if (!lutScene_ || !lutScene_->useFile(paths::resourcesFolder() + "/effects/" + shader_ + ".fs")) return false;
    prepareScene(*lutScene_);
    return true;
}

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
        std::lock_guard lock(renderLock_);
        if (lutScene_) lutScene_->prepareToBeDeleted();
    }
    std::vector<Ref<KXCubeLUT>> previous;
    {
        std::lock_guard lock(lutLock_);
        for (Slot& slot : slots_) previous.push_back(std::exchange(slot.lut, nullptr));
    }
    VidFXObject::prepareToBeDeleted();
}

std::vector<LUTPopUpItem> KXLUTEffect::popUpItems() const {
    std::lock_guard lock(lutLock_);
    return items_;
}

int KXLUTEffect::selectedItem(int slot) const {
    std::lock_guard lock(lutLock_);
    return slot >= 0 && slot < int(slots_.size()) ? slots_[size_t(slot)].selected : -1;
}

Ref<KXCubeLUT> KXLUTEffect::lut(int slot) const {
    std::lock_guard lock(lutLock_);
    return slot >= 0 && slot < int(slots_.size()) ? slots_[size_t(slot)].lut : nullptr;
}

void KXLUTEffect::populateLUTPUB() {
    std::vector<LUTPopUpItem> items;
    for (const Ref<KXCubeLUT>& lut : KXCubeLUT::cubeLUTArray()) {
        std::optional<std::string> title = lut->displayName();
        if (!title) continue;
        items.push_back({*title, lut->path(), !lut->usable()});
    }
    std::lock_guard lock(lutLock_);
    items_ = std::move(items);
    for (Slot& slot : slots_) {
        slot.selected = -1;
        const std::optional<std::string> chosen = slot.lut ? slot.lut->path() : std::nullopt;
        for (size_t i = 0; i < items_.size() && slot.lut; ++i)
            if (items_[i].path == chosen) {
                slot.selected = int(i);
                break;
            }
    }
}

bool KXLUTEffect::selectItem(int slot, int index) {
    if (deleted() || slot < 0 || slot >= lutCount()) return false;
    std::optional<std::string> path;
    {
        std::lock_guard lock(lutLock_);
        if (index < 0 || index >= int(items_.size())) return false;
        path = items_[size_t(index)].path;
    }
    Ref<KXCubeLUT> found;
    const std::vector<Ref<KXCubeLUT>> list = KXCubeLUT::cubeLUTArray();
    if (!path) {
        if (!list.empty()) found = list.front();
    } else {
        for (const Ref<KXCubeLUT>& lut : list)
            if (lut->path() == path) {
                found = lut;
                break;
            }
    }
    if (!found) return false;
    Ref<KXCubeLUT> previous;  // released after the lock: the last release deletes a texture
    std::lock_guard lock(lutLock_);
    previous = std::exchange(slots_[size_t(slot)].lut, found);
    slots_[size_t(slot)].selected = index;
    if (previous != found) noteLUTSettingChanged();
    return true;
}

Value KXLUTEffect::createSnapshot() {
    if (deleted()) return Value();
    Value snap = VidFXObject::createSnapshot();
    std::lock_guard lock(lutLock_);
    for (size_t s = 0; s < slots_.size(); ++s) {
        const int sel = slots_[s].selected;
        if (sel < 0 || sel >= int(items_.size())) continue;
        Value item = Value::dictionary({{"title", items_[size_t(sel)].title}});
        if (items_[size_t(sel)].path) item.set("path", *items_[size_t(sel)].path);
        snap.set(snapKey(int(s)), std::move(item));
    }
    return snap;
}

void KXLUTEffect::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    VidFXObject::loadSnapshot(snap);
    for (int s = 0; s < lutCount(); ++s) {
        const Value& item = snap[snapKey(s)];
        if (!item.isDictionary()) continue;
        const std::optional<std::string> path =
            item["path"].isString() ? std::optional<std::string>(item["path"].asString()) : std::nullopt;
        const std::string title = item["title"].toString();
        int index = -1;
        {
            std::lock_guard lock(lutLock_);
            for (size_t i = 0; i < items_.size() && index < 0; ++i)
                if (path ? items_[i].path == path : (!items_[i].path && items_[i].title == title)) index = int(i);
        }
        if (index >= 0) selectItem(s, index);
    }
}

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
        if (deleted() || !lutScene_) return;
        for (size_t i = 0; i < held.size(); ++i) {
            const Ref<KXCubeLUT>& lut = held[i];
            const GLuint tex = lut ? lut->cubeTexture() : 0;
            const int edge = tex ? lut->textureEdge() : 1;
            if (i == 0)
                lutScene_->setLUTTextureA(tex);
            else
                lutScene_->setLUTTextureB(tex);
            lutScene_->setNSObjectValForInputKey(Value(double(edge)), i == 0 ? "lutSizeA" : "lutSizeB");
        }
        prepareScene(*lutScene_);
        lutScene_->setSize(s);
        lutScene_->setFilterInputImageBuffer(in);
        const bool rendered = lutScene_->renderToBuffer(out, s);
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

Ref<VidFXObject> KXLUT::copyEffect() {
    return deleted() ? nullptr : takeSettingsInto(initWithSharedContext(context_, size()));
}

Ref<KXLUTMixer> KXLUTMixer::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    return makeBuiltIn<KXLUTMixer>(context, size, "-[KXLUTMixer initWithSharedContext:sized:]");
}

Ref<VidFXObject> KXLUTMixer::copyEffect() {
    return deleted() ? nullptr : takeSettingsInto(initWithSharedContext(context_, size()));
}

void KXLUTMixer::setMix(double v) {
    if (!std::isfinite(v)) return;
    if (mix_.exchange(std::clamp(v, 0.0, 1.0)) != std::clamp(v, 0.0, 1.0)) noteLUTSettingChanged();
}

void KXLUTMixer::prepareScene(LUTISFGLScene& scene) { scene.setNSObjectValForInputKey(Value(mix()), "lutMix"); }

Value KXLUTMixer::createSnapshot() {
    Value snap = KXLUTEffect::createSnapshot();
    if (!snap.isNull()) snap.set("mixSlider", mix());
    return snap;
}

void KXLUTMixer::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    KXLUTEffect::loadSnapshot(snap);
    if (snap["mixSlider"].isNumber()) setMix(snap["mixSlider"].toDouble());
}
