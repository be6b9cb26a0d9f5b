#pragma once
// A node of an OSC address space. Nodes form a tree (a parent holds its children, a child
// refers to its parent weakly); messages dispatched to a node go to its delegates
// synchronously, on the dispatching thread.
//
// Locking: the structure of every tree (names, parents, children) is guarded by one
// process-wide read/write lock, held only inside this layer and never while a delegate is
// called. Delegate lists and the last message are copy-on-write, so dispatching takes no
// lock that a delegate could be waiting on. An address space's dispatch finds repeated
// addresses in a cache of its thread (see OSCAddressSpace) and borrows the node and its
// delegate list from there, so a message touches no reference count shared with other threads.

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basics/SpinLock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/osc/OSCMessage.h"

class OSCNode;
class OSCAddressSpace;

// What a node tells the objects bound to it. Delegates are held weakly.
class OSCNodeDelegateProtocol {
public:
    virtual ~OSCNodeDelegateProtocol() = default;
    // A message reached the node (on the dispatching thread).
    virtual void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) = 0;
    // The node's full name changed (it, or one of its ancestors, was renamed or moved).
    virtual void nodeNameChanged(const Ref<OSCNode>& node) = 0;
    // The node is being deleted; it is passed while still alive.
    virtual void nodeDeleted(const Ref<OSCNode>& node) = 0;
};

// Node types the application gives its nodes.
enum : int32_t {
    kOSCNodeTypeUnknown = 0,
    kOSCNodeTypeUntyped = 1,  // no own value (or values in sub-nodes)
    kOSCNodeTypeNumber = 2,   // one decimal or boolean
    kOSCNodeType2DPoint = 3,  // parent of an X/Y pair
    kOSCNodeTypeColor = 4,
    kOSCNodeTypeString = 5,
};

class OSCNode : public Object {
    friend struct ::ObjectFactory;
    friend class OSCAddressSpace;

public:
    // nullptr for an invalid name (empty, or holding '/', '#', ',' or control characters).
    static Ref<OSCNode> createWithName(const std::string& name);

    void prepareToBeDeleted() override;
    std::string description() const override;

    std::string nodeName() const;
    // Renames the node in place; its subtree moves with it. false (and no change) for an
    // invalid name or when a sibling already has it.
    bool setNodeName(const std::string& name);
    // "/" + the names from the root down, joined by "/"; "/" for a root.
    std::string fullName() const;

    int32_t nodeType() const { return nodeType_.load(std::memory_order_relaxed); }
    void setNodeType(int32_t type) { nodeType_.store(type, std::memory_order_relaxed); }

    Ref<OSCNode> parentNode() const;
    // The address space the node belongs to, or nullptr when it is in none.
    Ref<OSCAddressSpace> addressSpace() const;

    // The children, sorted by name (a copy).
    std::vector<Ref<OSCNode>> nodeContents() const;
    size_t childCount() const;
    Ref<OSCNode> findLocalNodeNamed(std::string_view name) const;
    // Creates the child (of the address space's node class) when missing and the name is valid.
    Ref<OSCNode> findLocalNodeNamed(const std::string& name, bool createIfMissing);
    // Adds a detached node (with its subtree) as a child. false when the node already has a
    // parent, a child of that name exists, or the node is this node or one of its ancestors.
    bool addLocalNode(const Ref<OSCNode>& node);
    void addLocalNodes(const std::vector<Ref<OSCNode>>& nodes);
    // Detaches a child (and its subtree) without tearing it down.
    bool removeLocalNode(const Ref<OSCNode>& node);

    // Delegates, held weakly; adding one twice keeps one entry.
    void addDelegate(const Ref<OSCNodeDelegateProtocol>& delegate);
    void removeDelegate(const OSCNodeDelegateProtocol* delegate);
    std::vector<Ref<OSCNodeDelegateProtocol>> delegateArray() const;
    size_t delegateCount() const;

    // Keeps the message as lastReceivedMessage, then hands it to every live delegate.
    virtual void dispatchMessage(const Ref<OSCMessage>& msg);
    Ref<OSCMessage> lastReceivedMessage() const;
    // The first value of the last message, or nullopt.
    std::optional<OSCValue> lastReceivedValue() const;

    // Sends nodeNameChanged to the delegates; subclasses may add to it.
    virtual void informDelegatesOfNameChange();

    // Attributes the OSCQuery description reads (null Values when unset).
    bool hiddenInMenu() const;
    void setHiddenInMenu(bool hidden);
    std::string oscDescription() const;
    void setOSCDescription(const std::string& text);
    std::string typeTagString() const;
    void setTypeTagString(const std::string& tags);
    Value extendedType() const;
    void setExtendedType(const Value& v);
    Value tags() const;
    void setTags(const Value& v);
    Value range() const;
    void setRange(const Value& v);
    Value clipmode() const;
    void setClipmode(const Value& v);
    Value units() const;
    void setUnits(const Value& v);
    // 0 none, 1 read, 2 write, 3 both; -1 unset.
    int32_t access() const;
    void setAccess(int32_t access);
    bool critical() const;
    void setCritical(bool critical);

protected:
    explicit OSCNode(std::string name, bool isSpace = false);

    // Tree helpers; the caller holds the tree lock exclusively.
    void attachChildLocked(const Ref<OSCNode>& child, const Ref<OSCAddressSpace>& space);
    void detachFromParentLocked(std::vector<Ref<OSCNode>>& keep);
    void refreshNamesLocked(const Ref<OSCAddressSpace>& space);
    void collectSubtreeLocked(std::vector<Ref<OSCNode>>& out);
    bool hasAncestorOrSelfLocked(const OSCNode* node) const;
    // The space this node is in (itself for a space).
    Ref<OSCAddressSpace> spaceLocked();
    Ref<OSCNode> findLocalLocked(std::string_view name) const;
    std::string fullNameLocked() const { return fullName_; }

private:
    using DelegateList = std::vector<WeakRef<OSCNodeDelegateProtocol>>;
    // A delegate list kept by a dispatching thread, current while its version is the node's. A
    // short list is also copied into the cache itself, so a delivery reaches its delegates
    // without going through the list's two blocks.
    struct DelegateListCache {
        static constexpr size_t kInline = 2;
        std::shared_ptr<const DelegateList> list;
        std::array<WeakRef<OSCNodeDelegateProtocol>, kInline> inlined;
        size_t inlinedCount = 0;  // kInline + 1: the list is longer, walk it
        uint64_t version = ~uint64_t(0);
    };
    // Keeps the message and hands it to the live delegates; self is this node. The cache's
    // list is refreshed when the node's list changed since it was taken.
    void deliverMessage(const Ref<OSCNode>& self, const Ref<OSCMessage>& msg, DelegateListCache& cache);
    std::shared_ptr<const DelegateList> delegateList() const;
    // Replaces the list by an edited copy (expired entries dropped).
    void replaceDelegates(const std::function<void(DelegateList&)>& edit);

    const bool isSpace_;
    // What a delivery writes, on one line at the start of a 128-byte pair of lines of its own
    // (the adjacent-line prefetcher fetches lines in pairs): no other object's line shares the
    // pair, and none that another thread writes for another node.
    alignas(128) mutable SpinLock slotLock_;  // guards delegates_ and lastMessage_, held only to copy them
    std::shared_ptr<const DelegateList> delegates_;
    uint64_t delegatesVersion_ = 0;  // advanced with every replacement of delegates_
    Ref<OSCMessage> lastMessage_;
    // Guarded by the tree lock.
    alignas(128) std::string name_;
    std::string fullName_;
    WeakRef<OSCNode> parent_;
    WeakRef<OSCAddressSpace> space_;
    std::map<std::string, Ref<OSCNode>, std::less<>> children_;

    std::atomic<int32_t> nodeType_{kOSCNodeTypeUnknown};

    std::mutex delegatesEditLock_;  // one edit of the delegate list at a time

    struct Attributes {
        bool hidden = false;
        std::string description;
        std::string typeTags;
        Value extendedType, tags, range, clipmode, units;
        int32_t access = -1;
        bool critical = false;
    };
    template <class T>
    T readAttribute(T Attributes::*field) const {
        std::lock_guard lk(attrLock_);
        return attrs_.*field;
    }
    template <class T>
    void writeAttribute(T Attributes::*field, const T& value) {
        std::lock_guard lk(attrLock_);
        attrs_.*field = value;
    }
    mutable std::mutex attrLock_;
    Attributes attrs_;
};
