#pragma once
// One element of an object chain: a model object with a name, a bypass flag and an element
// view from the interface file named like its class. It belongs to at most one chain, saves
// and restores itself as a snapshot ({"className"} plus its subclass's keys) and receives the
// value its chain hands down. Subclasses register with ClassRegistry (base
// "ObjectChainObject") and are made through makeElement<T>(), which loads the interface file.
//
// chain(), uiItemDescription() and bypass() may be read from render and control threads; the
// view work happens on the main thread.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "platform/foundation/Object.h"
#include "platform/ui/InterfaceRegistry.h"

namespace ui {
class View;
}
class ObjectChain;

class ObjectChainObject : public Object,
                          public KXSnapshotProtocol,
                          public UIItemDescriptionProtocol,
                          public ui::InterfaceAwakable {
public:
    // A new element of class T with its interface file loaded (owner: the element).
    template <class T, class... Args>
    static Ref<T> makeElement(Args&&... args) {
        Ref<T> element = makeObject<T>(std::forward<Args>(args)...);
        static_cast<ObjectChainObject&>(*element).loadInterfaceFile();
        return element;
    }
    static Ref<ObjectChainObject> make();
    ~ObjectChainObject() override;

    // Called once the interface's outlets are connected; overrides call the base.
    void awakeFromNib() override {}
    // Marks the element deleted and tears its view down. It stays in a chain it is still in
    // until the chain's owner removes it.
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(std::memory_order_acquire); }

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    bool quietlyRemoveFromChain();
    void removeFromChain();
    void moveToBeginningOfChain();
    void moveToEndOfChain();
    // Change only the order of the chain's array (under its write lock); true when moved.
    bool quietlyMoveToBeginningOfChain();
    bool quietlyMoveToEndOfChain();

    // Hooks.
    virtual void viewCollapseFlagChanged() {}
    virtual void processPassedPtr(void* ptr) {}
    virtual void _userResizedObjectView() {}
    // True for inspectors: a press on their view leaves the inspected controls alone.
    virtual bool isInspector() const { return false; }

    // True when the snapshot names this element's class under "className".
    virtual bool matchesSnap(const Value& snap) const;
    // A looser match, tried when no element matches exactly (the base: matchesSnap).
    virtual bool verySimilarToSnap(const Value& snap) const;

    std::string uiItemDescription() const override;
    void setUIItemDescription(const std::string& description) override;

    void setChain(const Ref<ObjectChain>& chain);
    Ref<ObjectChain> chain() const;
    virtual void setName(const std::string& name);
    std::string name() const;
    bool bypass() const { return bypass_.load(std::memory_order_acquire); }
    void setBypass(bool bypass) { bypass_.store(bypass, std::memory_order_release); }
    Ref<ui::View> objectView() const;
    // Outlet, connected by the interface file.
    void setObjectView(const Ref<ui::View>& view);
    const std::vector<Ref<Object>>& nibTopLevelObjects() const { return nibTopLevelObjects_; }

protected:
    ObjectChainObject() = default;
    friend struct ::ObjectFactory;

    // Loads the interface file named like the element's class through the interface cache.
    void loadInterfaceFile();

private:
    bool quietlyMove(bool toBeginning);

    std::atomic<bool> deleted_{false};
    mutable std::mutex fieldLock_;  // guards chain_, name_ and objectView_
    WeakRef<ObjectChain> chain_;
    std::string name_;
    std::atomic<bool> bypass_{false};
    std::vector<Ref<Object>> nibTopLevelObjects_;
    Ref<ui::View> objectView_;
    mutable std::mutex uiItemDescriptionLock_;
    std::string uiItemDescription_;
};
