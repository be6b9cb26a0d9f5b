#pragma once
// The pop-up model: a menu model of editable items (PUBMenuItem) and the current selection.
// Positions count the items without a submenu (separators included), depth-first over the
// whole tree. Every selection, whatever its source (code, an item's own receiver, the six
// navigation receivers, a snapshot), goes through itemChosen: store the selection, mark the
// item on, tell the views, fire the target/action (output flag; on the caller's thread unless
// triggerOnMain), then - with or without output - push the position to the data senders and
// echo the choice back to the receivers.
//
// Any thread may call. Two read/write locks: selectedItemLock_ for the selection fields and
// menuLock_ for the menu model, the item count and the tracking flag; when both are held the
// menu lock is taken first. No view, action, inspector or delegate call is made while either
// is held. Readers of buttonMenuRep() that walk it take menuLock() for reading first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/popup/PUBInspectorHook.h"
#include "app/uiobjects/popup/PUBMenuItem.h"

class PopUpButtonUIObject;
namespace ui {
class Menu;
}

// What the owner of a pop-up hears (set with setDelegate; all optional).
class PUBUIObjDelegateProtocol {
public:
    virtual ~PUBUIObjDelegateProtocol() = default;
    // Items were added, removed, renamed, reordered or replaced.
    virtual void buttonMenuContentsChanged(PopUpButtonUIObject* popUp) {}
    virtual void inspectDidChange(PopUpButtonUIObject* popUp) {}
    // Whether a receiver of the pop-up (navigation or item) may use a source path; an owner that
    // publishes the pop-up's value refuses its own path.
    virtual bool isReceiverPathSafeForPopUpButton(KXNodeReceiver* receiver, const std::string& path,
                                                  PopUpButtonUIObject* popUp) {
        return true;
    }
};

// What a pop-up asks of its views besides UIObjectViewProtocol (views that show pop-ups derive
// from both). Each only records the change and schedules a redraw: any thread may call.
class PopUpButtonViewProtocol {
public:
    virtual ~PopUpButtonViewProtocol() = default;
    // GL views: the text of the closed pop-up.
    virtual void _setDisplayString(const std::string& text) {}
    virtual void setNeedsExtraRedraw() {}
    // GL views: the label colours follow the inspected and receiver state.
    virtual void _updateLabelFontAttribs() {}
    virtual void _setMouseIsDown(bool flag) {}
};

class PopUpButtonUIObject : public KXUIObject,
                            public PUBMenuItemDelegateProtocol,
                            public BoolReceiverDelegateProtocol,
                            public StringReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    using Item = Ref<KXMenuItemRep>;
    using Title = KXMenuItemRep::Title;

    static Ref<PopUpButtonUIObject> make();
    void prepareToBeDeleted() override;
    // "<PopUpButtonUIObject 0x..., display string>"
    std::string description() const override;

    // ---- selection (the plain forms output)
    void selectItem(const Item& item, bool output = true);
    // nullptr (clears the selection) outside 0..menuItemCount-1.
    void selectItemAtIndex(int32_t position, bool output = true);
    void selectItemWithTitle(const Title& title, bool output = true);
    // Compares the titles without their leading whitespace.
    void selectItemWithIndentedTitle(const Title& title, bool output = true);
    void selectItemWithTag(int32_t tag, bool output = true);
    void selectItemWithUserInfo(const Ref<Object>& info, bool output = true);
    void selectItemWithRepresentedObject(const Ref<Object>& object, bool output = true);
    void selectLastItem(bool output = true);
    // The one selection operation (the items' action).
    void itemChosen(const Item& item, bool output = true);
    void setSelectedItemIndex(int32_t position);

    // ---- queries
    int32_t indexOfSelectedItem() const;  // 0 once deleted
    int32_t selectedItemIndex() const;
    int32_t selectedItemTag() const;
    std::string titleOfSelectedItem() const { return displayString(); }
    std::string displayString() const;
    Title lastSelectedItemName() const;
    Item selectedItem() const;
    int32_t indexOfItem(const Item& item) const;
    int32_t indexOfItemWithTitle(const Title& title) const;
    Item itemWithTitle(const Title& title) const;
    std::vector<std::string> allItemNames() const;
    std::vector<std::string> allItemNamesRecursively() const;
    // Not locked: walk it under menuLock() for reading.
    Ref<KXMenuRep> buttonMenuRep() const;
    std::shared_mutex& menuLock() const { return menuLock_; }
    int32_t menuItemCount() const { return menuItemCount_.load(); }
    bool userEditableContents() const { return userEditableContents_.load(); }
    void setUserEditableContents(bool flag);
    // The name of an image the views show in place of the pop-up's arrow ("caution"), or empty
    // for the arrow. Not stored in snapshots.
    std::string customArrowImage() const;
    void setCustomArrowImage(const std::string& name);
    bool snapStoresMenuStructure() const { return snapStoresMenuStructure_.load(); }
    void setSnapStoresMenuStructure(bool flag) { snapStoresMenuStructure_.store(flag); }

    // ---- changing the items (none changes the selection unless said)
    // Only PUBMenuItems are taken.
    void addItem(const Item& item);
    Ref<PUBMenuItem> addItemWithTitle(const Title& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    // Editable copies of a menu model's items, at the top level or below an item.
    void addItemsFromMenuRep(const Ref<KXMenuRep>& menu, const Item& toItem = nullptr);
    void addItemsFromMenuRepToItemWithTitle(const Ref<KXMenuRep>& menu, const Title& title);
    // Removing the selected item sets index and tag to -1 and keeps its name and display string.
    void removeItem(const Item& item);
    void removeItemAtIndex(int32_t position);
    void removeItemWithTitle(const Title& title);
    // Moves top-level items (by identity; others are skipped) so that they stand at index in
    // the order given; false when none is at the top level or index is outside 0..count-moved.
    bool moveTopLevelItems(const std::vector<Item>& items, long index);
    // The selection stays as it is.
    void removeAllItems();
    // One item of a refill: its title, the object it represents and whether it can be chosen.
    struct FillItem {
        FillItem(std::string t, Ref<Object> object = nullptr, bool on = true)
            : title(std::move(t)), representedObject(std::move(object)), enabled(on) {}
        std::string title;
        Ref<Object> representedObject;
        bool enabled;
    };
    // Makes the top-level items these, in order, when their titles, enabled flags or represented
    // objects (compared by description, where one is given) differ; the items' settings and the
    // choice are loaded back without output. True when it refilled.
    bool refillKeepingItemSettings(const std::vector<FillItem>& items);
    // The same with plain titles, then the chosen title (when given) is shown without output.
    void refillWithTitles(const std::vector<std::string>& titles, const std::optional<std::string>& chosen);
    // Replaces the whole model with editable copies (the selection fields stay).
    void setButtonMenuWithMenuRep(const Ref<KXMenuRep>& menu);
    // Makes the model match another in place: items with the titles of the source stay the same
    // objects (with their receivers), in the source's order; the selection is marked again or
    // cleared when its title is gone.
    void updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu);
    void shallowSortItemsWithComparator(const KXMenuRep::Comparator& comparator);
    void resetAllMenuItemsToDefaultState();

    // ---- the open menu. createNSMenuForUserInteraction (main thread) builds the real menu a
    // control pops up; the menu reports its opening and closing here. While it is open
    // selections are dropped, and any change of the items or a snapshot load first calls
    // cancel on the main thread (outside the model's locks) to close the stale menu. A choice
    // reaches itemChosen after the menu closed.
    Ref<ui::Menu> createNSMenuForUserInteraction();
    bool trackingMenu() const;
    void menuBeginTracking(std::function<void()> cancel = nullptr);
    void menuEndTracking();

    // ---- item callbacks (PUBMenuItemDelegateProtocol)
    void menuItemUpdated() override;
    void menuItemTitleChangedFrom(const Title& oldTitle, const Title& newTitle) override;
    bool skipReceivedValBecauseNotVisible() const override { return KXUIObject::skipReceivedValBecauseNotVisible(); }
    bool isReceiverPathSafeForItem(KXNodeReceiver* receiver, const std::string& path, PUBMenuItem* item) override;

    // ---- navigation receivers, in this order (snapshot keys, inspection indices, teardown).
    // Made together on first use, from any thread; until then the pop-up stores, echoes and
    // uses none. Null when first asked for once the pop-up is torn down.
    const Ref<BoolNodeReceiver>& moveUpReceiver() const { return nav().moveUp; }
    const Ref<BoolNodeReceiver>& moveDownReceiver() const { return nav().moveDown; }
    const Ref<BoolNodeReceiver>& randomReceiver() const { return nav().random; }
    const Ref<FloatNodeReceiver>& floatPosReceiver() const { return nav().floatPos; }
    const Ref<FloatNodeReceiver>& indexReceiver() const { return nav().index; }
    const Ref<StringNodeReceiver>& itemNameReceiver() const { return nav().itemName; }
    bool receiverChoseItem() const { return receiverChoseItem_.load(); }

    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const std::string& path) override;
    void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) override;
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override;

    // Any navigation or item receiver enabled.
    bool usingAReceiver() const override;
    // Gives the leaves, in menu order, receivers on the paths (the inspector's learn mode).
    void loadReceiverSources(const std::vector<std::string>& paths, const std::string& echoOutPortName);

    // ---- echo and senders
    void resendLastEchoMsg();
    int32_t echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    int32_t echoNoteOffVel() const { return echoNoteOffVel_.load(); }
    // Kept within 0..127; the item echoes go out again.
    void setEchoNoteOnVel(int32_t velocity);
    void setEchoNoteOffVel(int32_t velocity);
    Ref<DataSender> createNewSender() override;
    void deleteSenderAtIndex(int32_t index) override;
    void senderDetailsChanged(const Ref<DataSender>& sender) override;
    SenderTypes<OSCSenderType> oscSenderTypes() const override {
        return OSCSenderType::Int | OSCSenderType::Float | OSCSenderType::String;
    }

    // ---- presets: their labels take the "sync" or "unsync" preset text of the colours, by
    // whether the preset's own receiver is enabled
    Ref<KXUIObjectPreset> createNewPreset() override;
    void deletePresetAtIndex(int32_t index) override;
    void presetUpdated(const Ref<KXUIObjectPreset>& preset) override;
    void redrawNotification() override;

    // ---- snapshots and defaults
    Value createSnapshot() override;
    Value createLocalSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;
    // The local snapshot an item name of the older format stands for; null for no name.
    static Value _convertB7MenuItemName(const Title& name);
    // One pass of the UI-item render loop over the windowed pop-up controls (its thread).
    static void _renderAllPopUpButtons();
    bool defaultState() const override;
    void resetToDefaultAndOutput(bool output) override;

    // ---- description, drops, views
    // Stores "<description> Pop-Up Button".
    void setUIItemDescription(const std::string& description) override;
    void _pushUIItemDescriptionToReceivers(const std::string& description) override;
    // Loads the first of "StringNodeReceiver", "IndexNodeReceiver", "FloatNodeReceiver" present.
    void dataSourceDropHappened(const Value& dict) override;
    void addView(const Ref<UIObjectViewProtocol>& view) override;
    // The shared button colours: "selected" or "unselected" (inspected), then "sync" or
    // "unsync" (a receiver enabled).
    Value getPartialRelevantColorDict() const override;
    Value getRelevantColorDict() const override;

    // ---- inspection
    void setInspected(bool flag) override;
    // 0..5 inspects that navigation receiver and uninspects the others; -1 none.
    void inspectNavReceiverAtIndex(int32_t index);
    void inspectItemAtIndex(int32_t position);
    static PUBInspectorSlot& inspectorInstance();
    // An enabled model: empties the low-level inspectors, then shows it.
    static void inspectThisObject(const Ref<PopUpButtonUIObject>& popUp);
    static void inspectThisObjectToo(const Ref<PopUpButtonUIObject>& popUp);
    static void uninspectThisObject(const PopUpButtonUIObject* popUp);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();

protected:
    PopUpButtonUIObject() = default;
    void generalInit() override;

private:
    // Shared steps of every change of the items.
    void cancelTrackingIfNeeded();
    void contentsChanged();
    Ref<PUBMenuItem> makeMenuItem(const Title& title, const Title& description);
    // The description the items take (none while the pop-up has none).
    Title itemDescription() const;
    void adoptItem(const Ref<KXMenuItemRep>& item, bool delegate);
    KXMenuItemRep::Action itemAction();
    Ref<KXMenuRep> createMenuItemRepsForMenuRep(const Ref<KXMenuRep>& source);
    Ref<PUBMenuItem> createPUBMenuItemForMenuItemRep(const Ref<KXMenuItemRep>& source, bool copySubmenu);
    void updateMenuRepAWithContentsOfMenuRepB(const Ref<KXMenuRep>& a, const Ref<KXMenuRep>& b);
    // Merges B into A; true when the chosen item left (the caller clears the choice, unlocked).
    bool mergeMenuRepItems(const Ref<KXMenuRep>& a, const Ref<KXMenuRep>& b);
    void chooseItem(const Item& item, bool output, bool fromSnapshot);
    void clearSelectionLocked();
    // The caller holds the menu write lock: index and tag follow the item that is on (when it is
    // the chosen title), -1 without one. Runs after every change that can move items.
    void recountSelectionLocked();
    void clearChoice(const Title* onlyIf);
    void reselectAfterMenuChange(const Title& name);
    void remarkSelection(const Item& item);
    // Looks the item up under the menu read lock and chooses it.
    template <class Lookup>
    void chooseLookedUp(bool output, Lookup&& lookup);
    void outputPass();
    void pushToSenders(int32_t position, int32_t count, const std::string& display);
    void echoSelection(int32_t count);
    void echoItems(const Title& name);
    void navigate(BoolNodeReceiver* receiver);
    bool pathSafe(KXNodeReceiver* receiver, const std::string& path);
    Ref<PUBUIObjDelegateProtocol> popUpDelegate() const;
    // Calls fn(view, pop-up view) on every view that answers the pop-up view operations.
    template <class Fn>
    void forEachPopUpView(Fn&& fn) const {
        forEachView([&](UIObjectViewProtocol& v) {
            if (auto* p = dynamic_cast<PopUpButtonViewProtocol*>(&v)) fn(v, *p);
        });
    }
    void allViewsNeedExtraRedraw() const;
    // Styles the labels of one preset, or of all when none is given (only when the colours
    // hold both preset texts).
    void stylePresetLabels(const KXUIObjectPreset* only = nullptr) const;
    void refreshInspector() const;
    void refreshInspectorTables() const;
    struct NavReceivers {
        Ref<BoolNodeReceiver> moveUp, moveDown, random;
        Ref<FloatNodeReceiver> floatPos, index;
        Ref<StringNodeReceiver> itemName;
    };
    bool navReceiversMade() const { return navMade_.load(std::memory_order_acquire); }
    // The navigation receivers, made when they are not yet (and the pop-up is not torn down).
    const NavReceivers& nav() const { return navReceiversMade() ? nav_ : makeNav(); }
    const NavReceivers& makeNav() const;
    // The navigation receivers when made, without making them.
    const NavReceivers* madeNav() const { return navReceiversMade() ? &nav_ : nullptr; }
    // The six navigation receivers in their order (none while unmade), and their keys.
    std::vector<Ref<KXNodeReceiver>> navReceivers() const;
    static void describeNavReceivers(const NavReceivers& nav, const std::string& description);
    static const std::vector<std::string>& navReceiverKeys();
    static void applyNavSettings(KXNodeReceiver& receiver, size_t k);
    bool navReceiverInDefaultState(size_t k) const;
    // The receiver's reset, then the pop-up's settings again.
    void resetNavReceiver(size_t k);

    mutable std::shared_mutex menuLock_;  // buttonMenuRep_, trackingMenu_; writes of menuItemCount_
    Ref<KXMenuRep> buttonMenuRep_;
    std::atomic<int32_t> menuItemCount_{0};
    bool trackingMenu_ = false;
    std::function<void()> cancelTracking_;
    Ref<ui::Menu> buttonMenu_;
    Ref<Object> menuObserver_;  // the real menu's delegate (held weakly by the menu)

    mutable std::shared_mutex selectedItemLock_;  // the four selection fields
    std::string displayString_ = "-";
    Title lastSelectedItemName_;
    int64_t selectedItemIndex_ = -1;
    int32_t selectedItemTag_ = -1;

    std::atomic<bool> userEditableContents_{false};
    std::atomic<bool> receiverChoseItem_{false};
    std::atomic<bool> snapStoresMenuStructure_{false};
    mutable std::mutex customArrowImageLock_;
    std::string customArrowImage_;
    std::atomic<int32_t> echoNoteOnVel_{127}, echoNoteOffVel_{0};

    mutable std::mutex navLock_;  // making and tearing down nav_; navClosed_, navDescription_
    mutable NavReceivers nav_;    // set once, under navLock_, before navMade_
    mutable std::atomic<bool> navMade_{false};
    bool navClosed_ = false;
    // The last description pushed to the receivers while they were unmade.
    std::optional<std::string> navDescription_;
    NotificationToken redrawToken_;
};
