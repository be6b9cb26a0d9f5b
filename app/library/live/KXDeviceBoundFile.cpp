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
    setStatus(kxfilestatus::NotLoaded);
}
