#pragma once
// The editable item of a pop-up model's menu: a menu item model with its own boolean receiver
// (made on demand), so a MIDI note, OSC message, key or data source can choose this one item,
// and the echo of whether it is the chosen one. Its delegate (the pop-up model) is held weakly
// and hears about receiver and title changes. An item with a submenu is a folder: echo, reset,
// default state, descriptions and leaf collection recurse through it.
//
// The added fields share the base class's item lock (not recursive): the receiver is made
// under it, every call to the receiver, delegate or submenu is made outside it.

#include <optional>
#include <string>
#include <vector>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/menus/KXMenuRep.h"

class PUBMenuItem;

// What a pop-up model answers for its items.
class PUBMenuItemDelegateProtocol {
public:
    virtual ~PUBMenuItemDelegateProtocol() = default;
    // The item's receiver was enabled or disabled, or its node was renamed or deleted.
    virtual void menuItemUpdated() = 0;
    // After every title change (also when both are equal).
    virtual void menuItemTitleChangedFrom(const KXMenuItemRep::Title& oldTitle,
                                          const KXMenuItemRep::Title& newTitle) = 0;
    // True: ignore the receiver's input.
    virtual bool skipReceivedValBecauseNotVisible() const = 0;
    virtual bool isReceiverPathSafeForItem(KXNodeReceiver* receiver, const std::string& path, PUBMenuItem* item) = 0;
};

class PUBMenuItem : public KXMenuItemRep, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // A new enabled item; nullptr for no title.
    static Ref<PUBMenuItem> createWithTitle(const Title& title);
    static Ref<PUBMenuItem> initFastAll(const Title& title, const Ref<Object>& target, Action action, bool enabled,
                                        const std::string& keyEquivalent, const std::string& toolTip,
                                        bool isSeparatorItem, int64_t tag, int64_t state, const Ref<ui::Image>& image,
                                        const Ref<Object>& representedObject);
    static Ref<PUBMenuItem> initSeparator();
    // The source's fields without its submenu; from an editable source also its receiver
    // (when not in its default state), description, delegate and user info. nullptr for nullptr.
    static Ref<PUBMenuItem> createByCopyingItemRep(const Ref<KXMenuItemRep>& source);

    std::string description() const override;
    // Logs a second call and runs again.
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }

    // Everything but target and action; the submenu is kept (or made empty) when the source has
    // one with items, dropped otherwise.
    void copySettingsFromMenuItemRep(const Ref<KXMenuItemRep>& source) override;
    // Tells the delegate after the change.
    void setTitle(const Title& title) override;

    // The receiver.
    Ref<BoolNodeReceiver> boolReceiver() const;
    Ref<BoolNodeReceiver> createBoolReceiver();
    Ref<MenuItemReceiverProtocol> receiver() const override;
    Ref<MenuItemReceiverProtocol> createReceiver() override;
    void destroyReceiver() override;

    // The delegate, held weakly; an object that is not a PUBMenuItemDelegateProtocol is refused.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const;
    Ref<Object> userInfo() const override;
    void setUserInfo(const Ref<Object>& info);
    std::optional<std::string> uiItemDescription() const;
    // "<owner> -> item '<title>'" for this item and, with their own titles, its submenu's items.
    void setUIItemDescription(const std::optional<std::string>& ownerDescription);

    // Appends the leaves (no separators), depth-first.
    void addToArray(std::vector<Ref<PUBMenuItem>>& array);
    bool defaultState() const;
    void resetToDefault() { resetToDefault(true); }
    // An inspected receiver is reset, any other dropped; recursive also does the submenu's items.
    void resetToDefault(bool recursive);
    // {"receiver", "submenu", "title"}; null when there is nothing to store.
    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    // Echo: every receiver in the tree says whether its item's title is the chosen one.
    void echoHierSelectItemWithTitle(const Title& title, int32_t noteOffVelocity, int32_t noteOnVelocity);
    void echoHierResendLastMsg();
    // 1 on, 0 off, -1 mixed (folders).
    int64_t echoEnabled() const;
    void setEchoEnabled(bool flag);
    void resendLastEchoMsg();

    // BoolReceiverDelegateProtocol
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override;

protected:
    PUBMenuItem() = default;

private:
    PUBMenuItemDelegateProtocol* delegateProtocol(Ref<Object>& holder) const;
    // Makes the receiver under the lock when missing.
    Ref<BoolNodeReceiver> receiverMadeIfMissing();
    // Sends the action to the target with this item, unless the delegate skips input.
    void performAction();
    // A copy of the submenu's items (empty without one).
    std::vector<Ref<PUBMenuItem>> submenuItems() const;

    std::atomic<bool> deleted_{false};
    Ref<BoolNodeReceiver> receiver_;
    WeakRef<Object> delegate_;
    Ref<Object> userInfo_;
    std::optional<std::string> uiItemDescription_;
};
