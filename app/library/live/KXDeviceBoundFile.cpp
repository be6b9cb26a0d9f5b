#include "app/library/live/KXDeviceBoundFile.h"

void KXDeviceBoundFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (!devicePresent()) setStatus(kxfilestatus::Missing);
}

void KXDeviceBoundFile::updateStatus() {
    if (isDeleted()) return;
    if (!devicePresent()) {
        setStatus(kxfilestatus::Missing);
        return;
    }
    if (status() == kxfilestatus::Missing) setStatus(kxfilestatus::NotLoaded);
    KXFile::updateStatus();
}

void KXDeviceBoundFile::refresh() {
    if (isDeleted()) return;
    if (!devicePresent()) {
        setStatus(kxfilestatus::Missing);
        notifyDelegatesFileDidChange();
        return;
    }
    setStatus(kxfilestatus::Changed);
    updateStatus();
}

void KXDeviceBoundFile::unload() {
    KXFile::unload();
    // An unload queued before the device went must not hide that it is gone.
    setStatus(devicePresent() ? kxfilestatus::NotLoaded : kxfilestatus::Missing);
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

void KXDeviceBoundFile::observeRunningChanges(const char* notification) {
    WeakRef<KXDeviceBoundFile> weak = weakSelf<KXDeviceBoundFile>();
    runningToken_ =
        NotificationCenter::defaultCenter().addObserver(notification, nullptr, [weak](const Notification& n) {
            Ref<KXDeviceBoundFile> self = weak.lock();
            if (!self || self->isDeleted()) return;
            Ref<LiveInput> input = self->videoInput();
            if (input && n.object == input) self->refresh();
        });
}

void KXDeviceBoundFile::prepareToBeDeleted() {
    if (runningToken_) NotificationCenter::defaultCenter().removeObserver(runningToken_);
    runningToken_ = nullptr;
    KXFile::prepareToBeDeleted();
}
