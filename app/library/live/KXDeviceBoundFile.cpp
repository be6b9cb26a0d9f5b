/*
 * Keeps a library item's stored status in step with a live input that the item looks up but does
 * not hold. Notices, loads, unloads and refreshes all come down to inputStatus(), and its answer
 * goes through store() so that icon and status change together. Subclasses provide the lookup and
 * call observeInput() and useDefaultIcon() from their setup.
 */
#include "app/library/live/KXDeviceBoundFile.h"

#include "app/library/live/KXMissingSourceIcon.h"
#include "app/library/live/KXSourceIcons.h"

std::optional<int64_t> KXDeviceBoundFile::inputStatus() const {
    if (!devicePresent()) return kxfilestatus::Missing;
    Ref<LiveInput> input = videoInput();
    if (input && input->isRunning()) return kxfilestatus::LoadedAndCached;
    return std::nullopt;
}

void KXDeviceBoundFile::useDefaultIcon(const char* name) {
    defaultIcon_ = sourceicons::named(name);
    sourceicons::showByDefault(*this, name);
}

// Use this rather than setStatus() in this class, or the stop glyph could stay on a present item.
void KXDeviceBoundFile::store(int64_t status) {
    missingsource::showFor(*this, status, defaultIcon_);
    setStatus(status);
}

void KXDeviceBoundFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    // Only absence is stored here; for a present input the status is left to the load itself.
    if (!devicePresent()) store(kxfilestatus::Missing);
}

void KXDeviceBoundFile::updateStatus() {
    if (isDeleted() || deletedByForce()) return;
    // A running input's item is loaded and cached with nothing to queue; a gone one's missing.
    if (std::optional<int64_t> s = inputStatus()) {
        store(*s);
        return;
    }
    // Missing must be cleared before the base looks at the item, as the input is present but idle
    // by now.
    if (status() == kxfilestatus::Missing) store(kxfilestatus::NotLoaded);
    KXFile::updateStatus();
}

void KXDeviceBoundFile::refresh() {
    if (isDeleted()) return;
    if (!devicePresent()) {
        store(kxfilestatus::Missing);
        notifyDelegatesFileDidChange();
        return;
    }
    store(kxfilestatus::Changed);
    updateStatus();
}

void KXDeviceBoundFile::unload() {
    KXFile::unload();
    store(inputStatus().value_or(kxfilestatus::NotLoaded));
}

std::optional<std::string> KXDeviceBoundFile::receiverName() const {
    Ref<LiveInput> input = videoInput();
    if (!input) return std::nullopt;
    return input->JEXOName();
}

bool KXDeviceBoundFile::threadedCacheMethod() {
    Ref<LiveInput> input = videoInput();
    if (input && !input->isRunning()) input->start();
    return true;
}

void KXDeviceBoundFile::observeInput(const char* running, const char* reloaded) {
    WeakRef<KXDeviceBoundFile> weak = weakSelf<KXDeviceBoundFile>();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    tokens_.push_back(center.addObserver(running, nullptr, [weak](const Notification& n) {
        Ref<KXDeviceBoundFile> self = weak.lock();
        if (!self || self->isDeleted()) return;
        Ref<LiveInput> input = self->videoInput();
        if (input && n.object == input) self->refresh();
    }));
    // Inputs came or went: only an item whose input did so reads anew.
    tokens_.push_back(center.addObserver(reloaded, nullptr, [weak](const Notification&) {
        Ref<KXDeviceBoundFile> self = weak.lock();
        if (!self || self->isDeleted()) return;
        // True in two cases: present while marked missing (it came back), or absent while not
        // marked missing (it went). An unchanged input gives true == false or false == true, so a
        // reload of the list leaves its item alone.
        if (self->devicePresent() == (self->status() == kxfilestatus::Missing)) self->refresh();
    }));
}

void KXDeviceBoundFile::prepareToBeDeleted() {
    for (auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
    tokens_.clear();
    KXFile::prepareToBeDeleted();
}
