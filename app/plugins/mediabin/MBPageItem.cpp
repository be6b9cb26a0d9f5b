/*
 * Ties a pop-up entry to a page and reads its name and ID from the page while that lives.
 */
#include "app/plugins/mediabin/MBPageItem.h"

Ref<MBPageItem> MBPageItem::createWithPage(const Ref<KXFile>& page) {
    if (!page) return nullptr;
    Ref<MBPageItem> item = makeObject<MBPageItem>();
    item->setPage(page);
    // Stored as the fallback that itemName() returns once the page is gone.
    item->setItemName(page->fileName());
    return item;
}

std::string MBPageItem::itemName() const {
    if (Ref<KXFile> p = page()) return p->fileName();
    return MBMenuItemStub::itemName();
}

Value MBPageItem::createSnapshot() const {
    Value snap = MBMenuItemStub::createSnapshot();
    if (Ref<KXFile> p = page()) snap.set("uniqueID", Value(p->uniqueFileID()));
    return snap;
}
