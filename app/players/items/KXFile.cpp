/*
 * Guards a library item's changing state with one mutex and relays its events to weakly held
 * delegates. Status, localized paths and the delegate list are touched only under lock_, and their
 * getters return copies, so callers keep nothing that needs the lock. The attributes sit in a
 * locked dictionary of their own.
 */
#include "app/players/items/KXFile.h"

#include <algorithm>

Ref<KXFile> KXFile::make(int64_t type, const std::string& path) { return makeObject<KXFile>(type, path); }

int64_t KXFile::status() const {
    std::lock_guard lock(lock_);
    return status_;
}

void KXFile::setStatus(int64_t status) {
    std::lock_guard lock(lock_);
    status_ = status;
}

std::vector<std::string> KXFile::localizedPaths() const {
    std::lock_guard lock(lock_);
    return localizedPaths_;
}

void KXFile::setLocalizedPaths(std::vector<std::string> paths) {
    std::lock_guard lock(lock_);
    localizedPaths_ = std::move(paths);
}

Value KXFile::attributesCopy() const {
    Value::Dictionary dict;
    for (auto& [key, value] : attributes_->lockCreateDictCopy()) dict.emplace(key, value);
    return Value(std::move(dict));
}

bool KXFile::addDelegate(const Ref<KXFileDelegateProtocol>& delegate, bool) {
    if (!delegate || objectDeleted()) return false;
    std::lock_guard lock(lock_);
    // Adding a delegate twice still returns true but stores one entry, so a single
    // removeDelegate() undoes it.
    for (const auto& weak : delegates_)
        if (weak.lock() == delegate) return true;
    delegates_.push_back(delegate);
    return true;
}

void KXFile::removeDelegate(const Ref<KXFileDelegateProtocol>& delegate, bool) {
    std::lock_guard lock(lock_);
    // Expired entries are swept out in the same pass; passing nullptr does just that sweep.
    delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(),
                                    [&](const std::weak_ptr<KXFileDelegateProtocol>& weak) {
                                        Ref<KXFileDelegateProtocol> d = weak.lock();
                                        return !d || d == delegate;
                                    }),
                     delegates_.end());
}

size_t KXFile::delegateCount() const { return liveDelegates().size(); }

std::vector<Ref<KXFileDelegateProtocol>> KXFile::liveDelegates() const {
    std::vector<Ref<KXFileDelegateProtocol>> live;
    std::lock_guard lock(lock_);
    for (const auto& weak : delegates_)
        if (auto d = weak.lock()) live.push_back(d);
    return live;
}

void KXFile::postDidLoad() {
    Ref<KXFile> self = selfRef<KXFile>();
    // The loop runs over strong references collected beforehand, with lock_ released. A delegate
    // can therefore add or remove itself inside the callback without deadlocking, though one
    // removed midway still gets this call.
    for (const auto& d : liveDelegates()) d->fileDidLoad(self);
}
void KXFile::postDidChange() {
    Ref<KXFile> self = selfRef<KXFile>();
    for (const auto& d : liveDelegates()) d->fileDidChange(self);
}
void KXFile::postWillBeDeleted() {
    Ref<KXFile> self = selfRef<KXFile>();
    for (const auto& d : liveDelegates()) d->fileWillBeDeleted(self);
}
