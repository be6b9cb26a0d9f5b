#pragma once
// One entry of a menu model: the settable properties of a platform menu item in a plain
// object guarded by its own lock, so any thread may build, read and change it while another
// reads it. The target is held weakly. createNSMenuItemFromMe (main thread) builds a platform
// item whose choice is relayed through this model item to its target and action, with the
// model item as the sender.
//
// varLock_ is not recursive: between _lock() and _unlock() use only the unlocked getters.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {
class Image;
class MenuItem;
}  // namespace ui
class KXMenuRep;
class ObjectHolder;

// What an editable item's receiver offers the menu model's inspect operation.
class MenuItemReceiverProtocol {
public:
    virtual ~MenuItemReceiverProtocol() = default;
    virtual bool inspected() const = 0;
    // Holds nothing worth keeping.
    virtual bool defaultState() const = 0;
    // Shows the receiver in, or takes it out of, the receiver inspector.
    virtual void inspectThisObject() = 0;
    virtual void uninspectThisObject() = 0;
};

class KXMenuItemRep : public Object {
public:
    // Sent to the live target when the item is chosen; the argument is the model item.
    using Action = std::function<void(Object* sender)>;
    using Title = std::optional<std::string>;  // nullopt: no title

    // The designated initialiser: every field as given; a target is held weakly.
    static Ref<KXMenuItemRep> initFastAll(const Title& title, const Ref<Object>& target, Action action, bool enabled,
                                          const std::string& keyEquivalent, const std::string& toolTip,
                                          bool isSeparatorItem, int64_t tag, int64_t state, const Ref<ui::Image>& image,
                                          const Ref<Object>& representedObject);
    static Ref<KXMenuItemRep> initWithTitle(const Title& title);
    static Ref<KXMenuItemRep> make();  // no title
    static Ref<KXMenuItemRep> initSeparator();
    static Ref<KXMenuItemRep> createWithTitle(const Title& title);
    static Ref<KXMenuItemRep> createSeparatorItem();
    // A base-class item with the source's fields but no submenu; nullptr for nullptr.
    static Ref<KXMenuItemRep> createByCopyingItemRep(const Ref<KXMenuItemRep>& source);

    // A deep copy (base class): the same target and represented object, a copy of the submenu tree.
    Ref<KXMenuItemRep> copyWithZone() const;
    // Takes every field but the submenu from source.
    virtual void copySettingsFromMenuItemRep(const Ref<KXMenuItemRep>& source);
    // Same class (or a subclass of it); then both separators, or neither and equal titles.
    virtual bool isEqual(const Object* other) const;
    std::string description() const override;

    // Locked accessors.
    Title title() const;
    virtual void setTitle(const Title& title);
    Ref<Object> target() const;
    void setTarget(const Ref<Object>& target);
    Action action() const;
    void setAction(Action action);
    bool enabled() const;
    void setEnabled(bool enabled);
    std::string keyEquivalent() const;
    void setKeyEquivalent(const std::string& key);
    int64_t tag() const;
    void setTag(int64_t tag);
    int64_t state() const;
    void setState(int64_t state);
    Ref<ui::Image> image() const;
    void setImage(const Ref<ui::Image>& image);
    Ref<Object> representedObject() const;
    void setRepresentedObject(const Ref<Object>& object);
    Ref<KXMenuRep> submenu() const;
    void setSubmenu(const Ref<KXMenuRep>& submenu);
    bool hasSubmenu() const;
    bool isSeparatorItem() const;
    void setIsSeparatorItem(bool flag);
    std::string toolTip() const;
    void setToolTip(const std::string& tip);

    // Several fields as one consistent set.
    void _lock() const { varLock_.lock(); }
    void _unlock() const { varLock_.unlock(); }
    const Title& _title() const { return title_; }
    Ref<Object> _target() const;
    const Action& _action() const { return action_; }
    bool _enabled() const { return enabled_; }
    const std::string& _keyEquivalent() const { return keyEquivalent_; }
    const std::string& _toolTip() const { return toolTip_; }
    bool _isSeparatorItem() const { return isSeparatorItem_; }
    int64_t _tag() const { return tag_; }
    int64_t _state() const { return state_; }
    const Ref<ui::Image>& _image() const { return image_; }
    const Ref<Object>& _representedObject() const { return representedObject_; }

    // A new platform item (main thread): a separator, or the item's fields with this model
    // item as its target; the submenu's platform menu for an item with a submenu.
    Ref<ui::MenuItem> createNSMenuItemFromMe();
    // The platform item's action: sends the current action to the current target.
    void NSMenuItemChosen(Object* sender);

    // Empties the submenu model.
    void removeAllItems();
    // True when item is this item or lies in its submenu tree; path receives, outermost
    // first, the items whose submenus lead to it.
    bool tracePathToMenuItem(const Ref<KXMenuItemRep>& item, std::vector<Ref<KXMenuItemRep>>* path) const;

    // What editable items (with receivers and user info) add; a plain item has none.
    virtual Ref<Object> userInfo() const { return nullptr; }
    virtual Ref<MenuItemReceiverProtocol> receiver() const { return nullptr; }
    virtual Ref<MenuItemReceiverProtocol> createReceiver() { return nullptr; }
    virtual void destroyReceiver() {}

protected:
    KXMenuItemRep() = default;
    friend struct ::ObjectFactory;

    // Subclasses read and write the fields directly while holding varLock_.
    mutable std::mutex varLock_;
    Title title_;
    Ref<ObjectHolder> target_;
    Action action_;
    bool enabled_ = true;
    std::string keyEquivalent_;
    std::string toolTip_;
    bool isSeparatorItem_ = false;
    int64_t tag_ = 0;
    int64_t state_ = 0;
    Ref<ui::Image> image_;
    Ref<Object> representedObject_;
    Ref<KXMenuRep> submenu_;

private:
    // One field read, or replaced, under varLock_; the replaced value goes after the lock is
    // given up, so its destructor may use this item.
    template <class T>
    T locked(const T& field) const {
        std::lock_guard guard(varLock_);
        return field;
    }
    template <class T>
    void replaceLocked(T& field, T value) {
        {
            std::lock_guard guard(varLock_);
            std::swap(field, value);
        }
    }

    void setAll(const Title& title, const Ref<Object>& target, Action action, bool enabled,
                const std::string& keyEquivalent, const std::string& toolTip, bool isSeparatorItem, int64_t tag,
                int64_t state, const Ref<ui::Image>& image, const Ref<Object>& representedObject);
};
