#pragma once
// A media bin's pop-up entry for one media page, held weakly: its name is the page's while the
// page lives, else the name last stored. Its snapshot adds the page's "uniqueID".

#include "app/library/items/KXFile.h"
#include "app/plugins/mediabin/MBMenuItemStub.h"

class MBPageItem : public MBMenuItemStub {
    friend struct ::ObjectFactory;

public:
    // nullptr for no page.
    static Ref<MBPageItem> createWithPage(const Ref<KXFile>& page);

    std::string itemName() const override;
    Ref<KXFile> page() const { return page_.get().lock(); }
    void setPage(const Ref<KXFile>& page) { page_.set(page); }

    Value createSnapshot() const override;

protected:
    MBPageItem() = default;

private:
    LockedValue<WeakRef<KXFile>> page_;
};
