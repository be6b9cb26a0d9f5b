#pragma once
// The inspectors of the colour items: "Color Inspector" (the colour swatch) and "Color Wheel
// Inspector". Two pages, receive ("Receiving") and send ("Sending"), run by
// the shared table controllers; showing one page clears the item's inspected receiver or
// sender of the other, and in hardware-learn mode the receive page selects row 0 (made first
// when the item has none). Main thread, except setTablesNeedRefresh.

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/elements/color/ColorUI.h"
#include "app/elements/color/ColorWheel.h"
#include "app/elements/inspectors/ItemInspector.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

template <class Item>
class ColorItemInspector : public ItemInspector<Item> {
    using Base = ItemInspector<Item>;

public:
    enum Page : int { kReceivers = 0, kSenders = 1 };

    bool refresh() override {
        if (this->deleted()) return false;
        const bool result = Base::refresh();
        if (this->item() && this->tablesNeedRefresh_.load()) tabViewElementChanged();
        return result;
    }
    void tabViewElementChanged() override {
        const int page = this->tabView ? this->tabView->selectedTabViewIndex() : kReceivers;
        Ref<Item> it = this->item();
        if (page == kReceivers) {
            if (it) {
                it->inspectSenderAtIndex(cellinspector::kNone);
                ColorNodeReceiver::inspectorInstance().setNeedsRefresh();
            }
            this->showReceiversPage(it);
        } else if (page == kSenders) {
            if (it) it->inspectReceiverAtIndex(cellinspector::kNone);
            this->showSendersPage();
        }
        this->tablesNeedRefresh_.store(false);
    }
    void setUIItemDescription(const std::string& description) override {
        Base::setUIItemDescription(description);
        this->describeTables(this->uiItemDescription());
    }

protected:
    explicit ColorItemInspector(const char* name) : Base(name) {}
    // The one inspector of a class: registered with the chain manager and put in the class's slot.
    template <class Self>
    static Ref<Self> installIn(ReceiverInspectorSlot& slot) {
        static Ref<Self> instance = [&] {
            auto i = ObjectChainObject::makeElement<Self>();
            InspectorChainManager::registerInspectorObject(i);
            slot.set(std::make_shared<InspectorSlotHook<Self>>(i));
            return i;
        }();
        return instance;
    }
};

class ColorUIInspector final : public ColorItemInspector<ColorUI> {
public:
    static Ref<ColorUIInspector> install() { return installIn<ColorUIInspector>(ColorUI::inspectorInstance()); }

protected:
    ColorUIInspector() : ColorItemInspector("Color Inspector") {}
    friend struct ::ObjectFactory;
};

class ColorWheelInspector final : public ColorItemInspector<ColorWheel> {
public:
    static Ref<ColorWheelInspector> install() {
        return installIn<ColorWheelInspector>(ColorWheel::inspectorInstance());
    }

protected:
    ColorWheelInspector() : ColorItemInspector("Color Wheel Inspector") {}
    friend struct ::ObjectFactory;
};
