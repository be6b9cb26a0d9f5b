/*
 * Keeps a tree of named nodes and hands messages to the delegates registered on each one. Tree
 * edits take the process-wide lock exclusively, change links and names, gather affected nodes into
 * local references, and notify others only after unlocking. Deliveries stay off that lock: they
 * store the message and pick up the current immutable delegate list under the node's slot lock,
 * then walk the list unlocked. Deletion goes in order through detaching, telling the delegates,
 * dropping the list and deleting the children.
 */
#include "platform/osc/OSCNode.h"

#include <algorithm>
#include <shared_mutex>
#include <utility>

#include "platform/basics/ReleaseAfterUnlock.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPath.h"
#include "platform/osc/OSCTreeGeneration.h"
#include "platform/osc/OSCTreeLock.h"

namespace osc::detail {
// Allocated once and never freed, so a node destroyed during static destruction at exit can still
// lock it.
std::shared_mutex& treeLock() {
    static auto* lock = new std::shared_mutex;
    return *lock;
}

std::atomic<uint64_t>& treeGeneration() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}
}  // namespace osc::detail

// Renames, detaches and deletions advance the counter while holding the tree lock exclusively, so
// a lookup result kept with its generation is stale once the two differ.
uint64_t osc::pathGeneration() { return osc::detail::treeGeneration().load(std::memory_order_acquire); }

using osc::detail::advanceTreeGeneration;
using osc::detail::treeLock;

OSCNode::OSCNode(std::string name, bool isSpace)
    : isSpace_(isSpace),
      delegates_(std::make_shared<const DelegateList>()),
      name_(std::move(name)),
      fullName_("/" + name_) {}

Ref<OSCNode> OSCNode::createWithName(const std::string& name) {
    if (!osc::isValidNodeName(name)) return nullptr;
    return makeObject<OSCNode>(name);
}

// Takes the tree lock through fullName(), so it must not be called with that lock held:
// std::shared_mutex is not recursive.
std::string OSCNode::description() const { return "<OSCNode " + fullName() + ">"; }

std::string OSCNode::nodeName() const {
    std::shared_lock lk(treeLock());
    return name_;
}

std::string OSCNode::fullName() const {
    std::shared_lock lk(treeLock());
    return fullName_;
}

Ref<OSCNode> OSCNode::parentNode() const {
    std::shared_lock lk(treeLock());
    return parent_.lock();
}

Ref<OSCAddressSpace> OSCNode::addressSpace() const {
    std::shared_lock lk(treeLock());
    return const_cast<OSCNode*>(this)->spaceLocked();
}

bool OSCNode::setNodeName(const std::string& name) {
    if (!osc::isValidNodeName(name) || objectDeleted() || isSpace_) return false;
    std::vector<Ref<OSCNode>> moved;
    Ref<OSCAddressSpace> space;
    {
        std::unique_lock lk(treeLock());
        // An unchanged name counts as success, but nobody is notified and the generation stays.
        if (name == name_) return true;
        if (auto parent = parent_.lock()) {
            if (parent->children_.count(name)) return false;
            auto it = parent->children_.find(name_);
            // The map is keyed by name_, so the entry is found and erased before name_ changes,
            // then put back under the new key. self keeps the node alive while the map does not
            // hold it. Renaming b to c under /a turns /a/b/x into /a/c/x once the names are
            // refreshed.
            Ref<OSCNode> self = it->second;
            parent->children_.erase(it);
            name_ = name;
            parent->children_.emplace(name_, self);
        } else {
            name_ = name;
        }
        space = space_.lock();
        refreshNamesLocked(space);
        advanceTreeGeneration();
        collectSubtreeLocked(moved);
    }
    // The whole subtree is told, since the full name of each node in it contains the changed part.
    for (auto& n : moved) n->informDelegatesOfNameChange();
    if (space) space->reportNodesRenamed(moved);
    return true;
}

std::vector<Ref<OSCNode>> OSCNode::nodeContents() const {
    std::shared_lock lk(treeLock());
    std::vector<Ref<OSCNode>> out;
    out.reserve(children_.size());
    for (const auto& [name, child] : children_) out.push_back(child);
    return out;
}

size_t OSCNode::childCount() const {
    std::shared_lock lk(treeLock());
    return children_.size();
}

Ref<OSCNode> OSCNode::findLocalLocked(std::string_view name) const {
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second;
}

Ref<OSCNode> OSCNode::findLocalNodeNamed(std::string_view name) const {
    std::shared_lock lk(treeLock());
    return findLocalLocked(name);
}

Ref<OSCNode> OSCNode::findLocalNodeNamed(const std::string& name, bool createIfMissing) {
    if (auto found = findLocalNodeNamed(std::string_view(name)); found || !createIfMissing) return found;
    if (!osc::isValidNodeName(name) || objectDeleted()) return nullptr;
    Ref<OSCNode> node;
    Ref<OSCAddressSpace> space;
    {
        std::unique_lock lk(treeLock());
        // Another thread may have created the child between the two locks, so the lookup is
        // repeated under the exclusive one.
        if ((node = findLocalLocked(name))) return node;
        space = spaceLocked();
        // makeNodeWithName() runs with the tree lock held exclusively, so it must not take that
        // lock again, not even through a getter such as fullName().
        node = space ? space->makeNodeWithName(name) : OSCNode::createWithName(name);
        if (!node) return nullptr;
        attachChildLocked(node, space);
    }
    if (space) space->reportNodesRenamed({node});
    return node;
}

// Walks up the parent links, starting with this node. addLocalNode() refuses cycles with it:
// putting a under its own descendant /a/b visits b, then a, and finds the match.
bool OSCNode::hasAncestorOrSelfLocked(const OSCNode* node) const {
    for (const OSCNode* n = this; n;) {
        if (n == node) return true;
        auto parent = n->parent_.lock();
        n = parent.get();
    }
    return false;
}

Ref<OSCAddressSpace> OSCNode::spaceLocked() {
    return isSpace_ ? std::static_pointer_cast<OSCAddressSpace>(shared_from_this()) : space_.lock();
}

// The caller must have checked that the name is free: emplace() leaves an existing entry in place,
// yet the child's parent link would still be set.
void OSCNode::attachChildLocked(const Ref<OSCNode>& child, const Ref<OSCAddressSpace>& space) {
    children_.emplace(child->name_, child);
    child->parent_ = std::static_pointer_cast<OSCNode>(shared_from_this());
    child->refreshNamesLocked(space);
}

// Makes this node the root of its own tree, outside any space. Full names shrink accordingly: /a/b
// becomes /b, and its child /a/b/c becomes /b/c.
void OSCNode::detachFromParentLocked(std::vector<Ref<OSCNode>>& keep) {
    advanceTreeGeneration();
    auto parent = parent_.lock();
    parent_.reset();
    if (parent) {
        auto it = parent->children_.find(name_);
        if (it != parent->children_.end() && it->second.get() == this) {
            keep.push_back(std::move(it->second));  // released by the caller, after the lock
            parent->children_.erase(it);
        }
    }
    refreshNamesLocked(nullptr);
}

// Works from the top down, because a node builds its full name from its parent's, which must
// already be right. A parent whose full name is "/" adds no second slash, giving /a and not //a.
void OSCNode::refreshNamesLocked(const Ref<OSCAddressSpace>& space) {
    auto parent = parent_.lock();
    if (!parent) {
        fullName_ = "/" + name_;
    } else if (parent->fullName_ == "/") {
        fullName_ = "/" + name_;
    } else {
        fullName_ = parent->fullName_ + "/" + name_;
    }
    if (!isSpace_) space_ = space;
    for (auto& [name, child] : children_) child->refreshNamesLocked(space);
}

void OSCNode::collectSubtreeLocked(std::vector<Ref<OSCNode>>& out) {
    out.push_back(std::static_pointer_cast<OSCNode>(shared_from_this()));
    for (auto& [name, child] : children_) child->collectSubtreeLocked(out);
}

bool OSCNode::addLocalNode(const Ref<OSCNode>& node) {
    if (!node || node.get() == this || node->isSpace_) return false;
    std::vector<Ref<OSCNode>> added;
    Ref<OSCAddressSpace> space;
    {
        std::unique_lock lk(treeLock());
        // Checked under the exclusive lock, so two threads adding the same detached node cannot
        // both succeed.
        if (objectDeleted() || node->objectDeleted() || node->parent_.lock()) return false;
        if (children_.count(node->name_) || hasAncestorOrSelfLocked(node.get())) return false;
        space = spaceLocked();
        attachChildLocked(node, space);
        if (space) node->collectSubtreeLocked(added);
    }
    if (space) space->reportNodesRenamed(added);
    return true;
}

void OSCNode::addLocalNodes(const std::vector<Ref<OSCNode>>& nodes) {
    for (const auto& n : nodes) addLocalNode(n);
}

bool OSCNode::removeLocalNode(const Ref<OSCNode>& node) {
    if (!node) return false;
    // hold and keep are declared before the lock and so destroyed after it. Dropping a last
    // reference under the lock could start a teardown that needs the same lock.
    Ref<OSCNode> hold = node;
    std::vector<Ref<OSCNode>> keep;
    std::unique_lock lk(treeLock());
    if (node->parent_.lock().get() != this) return false;
    node->detachFromParentLocked(keep);
    lk.unlock();
    return true;
}

// The result is never null: delegates_ starts as an empty list and is only ever replaced by
// another list.
std::shared_ptr<const OSCNode::DelegateList> OSCNode::delegateList() const {
    std::lock_guard lk(slotLock_);
    return delegates_;
}

void OSCNode::replaceDelegates(const std::function<void(DelegateList&)>& edit) {
    // The copy is edited outside the slot lock, which dispatching threads take per message.
    // The delegates stay alive until both locks are given up: one whose other owners let go
    // meanwhile is torn down by its last reference, and its teardown edits this list.
    ReleaseAfterUnlock later;
    std::lock_guard editLock(delegatesEditLock_);
    // With the edit lock held, delegates_ cannot be replaced between this read and the exchange
    // below, so no concurrent edit is lost.
    std::shared_ptr<const DelegateList> old = delegateList();
    auto next = std::make_shared<DelegateList>();
    next->reserve(old->size() + 1);
    later.reserve(old->size());
    for (const auto& w : *old) {
        if (later.lock(w)) next->push_back(w);
    }
    edit(*next);
    std::lock_guard lk(slotLock_);
    old = std::exchange(delegates_, std::move(next));  // released after the lock
    // Advanced under the same slot lock as the list, so a delivery reads both as a matching pair.
    ++delegatesVersion_;
}

void OSCNode::addDelegate(const Ref<OSCNodeDelegateProtocol>& delegate) {
    if (!delegate) return;
    replaceDelegates([&](DelegateList& list) {
        for (const auto& w : list) {
            if (w.lock() == delegate) return;
        }
        list.push_back(delegate);
    });
}

// A delegate already being destroyed has expired weak references, so the copy has dropped its
// entry before the comparison runs.
void OSCNode::removeDelegate(const OSCNodeDelegateProtocol* delegate) {
    replaceDelegates(
        [&](DelegateList& list) { std::erase_if(list, [&](const auto& w) { return w.lock().get() == delegate; }); });
}

std::vector<Ref<OSCNodeDelegateProtocol>> OSCNode::delegateArray() const {
    std::vector<Ref<OSCNodeDelegateProtocol>> out;
    const std::shared_ptr<const DelegateList> list = delegateList();  // held while walked
    for (const auto& w : *list) {
        if (auto d = w.lock()) out.push_back(std::move(d));
    }
    return out;
}

size_t OSCNode::delegateCount() const { return delegateArray().size(); }

void OSCNode::dispatchMessage(const Ref<OSCMessage>& msg) {
    if (!msg || objectDeleted()) return;
    // A new cache starts at version ~0, which differs from the node's count, so this call fetches
    // the list.
    DelegateListCache cache;
    deliverMessage(std::static_pointer_cast<OSCNode>(shared_from_this()), msg, cache);
}

void OSCNode::deliverMessage(const Ref<OSCNode>& self, const Ref<OSCMessage>& msg, DelegateListCache& cache) {
    if (objectDeleted()) return;
    Ref<OSCMessage> previous;  // released after the lock
    bool refreshed = false;
    {
        std::lock_guard lk(slotLock_);
        previous = std::exchange(lastMessage_, msg);
        // Versions count per node, so a cache must stay with one node: another node can have the
        // same version and a different list.
        if (cache.version != delegatesVersion_) {
            cache.list = delegates_;
            cache.version = delegatesVersion_;
            refreshed = true;
        }
    }
    if (refreshed) {
        const DelegateList& list = *cache.list;
        // With kInline at 2, a list of one or two delegates is copied and counted as it is. A list
        // of five gets the count 3, which sends the delivery to the loop over the full list.
        // Unused slots are reset so that they keep no weak reference to an earlier delegate.
        cache.inlinedCount = list.size() <= DelegateListCache::kInline ? list.size() : DelegateListCache::kInline + 1;
        for (size_t i = 0; i < DelegateListCache::kInline; ++i) {
            if (i < cache.inlinedCount && cache.inlinedCount <= DelegateListCache::kInline)
                cache.inlined[i] = list[i];
            else
                cache.inlined[i].reset();
        }
    }
    if (cache.inlinedCount <= DelegateListCache::kInline) {
        for (size_t i = 0; i < cache.inlinedCount; ++i) {
            // Locking just before the call skips a delegate that died since the list was taken and
            // keeps a live one from being freed during its callback.
            if (auto d = cache.inlined[i].lock()) d->nodeReceivedOSCMessage(self, msg);
        }
        return;
    }
    for (const auto& w : *cache.list) {
        if (auto d = w.lock()) d->nodeReceivedOSCMessage(self, msg);
    }
}

Ref<OSCMessage> OSCNode::lastReceivedMessage() const {
    std::lock_guard lk(slotLock_);
    return lastMessage_;
}

std::optional<OSCValue> OSCNode::lastReceivedValue() const {
    auto msg = lastReceivedMessage();
    if (!msg || !msg->value()) return std::nullopt;
    return *msg->value();
}

void OSCNode::informDelegatesOfNameChange() {
    // Without an owner left, shared_from_this() would throw; this way the notification is skipped.
    auto self = std::static_pointer_cast<OSCNode>(weak_from_this().lock());
    if (!self) return;
    // Held while walked: a delegate that leaves the node from its callback replaces the list.
    const std::shared_ptr<const DelegateList> list = delegateList();
    for (const auto& w : *list) {
        if (auto d = w.lock()) d->nodeNameChanged(self);
    }
}

// Deletes the node and its subtree from the top down. Delegates are told after the detach, so in
// nodeDeleted() the node has no parent any more and its full name is "/" plus its own name. When
// self is null, nodeDeleted() is not sent.
void OSCNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    auto self = std::static_pointer_cast<OSCNode>(weak_from_this().lock());  // null while being freed
    std::vector<Ref<OSCNode>> keep;
    std::vector<Ref<OSCNode>> children;
    {
        std::unique_lock lk(treeLock());
        // The children first: each renames its own subtree when it is deleted below, so the
        // detach renames this node only (a deep tree is not renamed once per level).
        for (auto& [name, child] : children_) {
            child->parent_.reset();
            children.push_back(child);
        }
        children_.clear();
        detachFromParentLocked(keep);
        advanceTreeGeneration();
    }
    if (self) {
        // Held while walked: a delegate that leaves the node from its callback replaces the list.
        const std::shared_ptr<const DelegateList> list = delegateList();
        for (const auto& w : *list) {
            if (auto d = w.lock()) d->nodeDeleted(self);
        }
    }
    std::shared_ptr<const DelegateList> oldDelegates = std::make_shared<const DelegateList>();
    Ref<OSCMessage> oldMessage;
    {
        // Takes the edit lock before the slot lock, as replaceDelegates() does; the opposite order
        // could deadlock.
        std::lock_guard editLock(delegatesEditLock_);
        std::lock_guard lk(slotLock_);
        std::swap(oldDelegates, delegates_);
        ++delegatesVersion_;
        oldMessage = std::exchange(lastMessage_, nullptr);
    }
    // Each child takes the tree lock in its own deletion, so this has to wait until the lock is
    // released.
    for (auto& child : children) child->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// Each accessor locks for one field only, so two calls in a row do not give a consistent pair. The
// setters notify no delegate and leave the tree generation alone.
bool OSCNode::hiddenInMenu() const { return readAttribute(&Attributes::hidden); }
void OSCNode::setHiddenInMenu(bool hidden) { writeAttribute(&Attributes::hidden, hidden); }
std::string OSCNode::oscDescription() const { return readAttribute(&Attributes::description); }
void OSCNode::setOSCDescription(const std::string& text) { writeAttribute(&Attributes::description, text); }
std::string OSCNode::typeTagString() const { return readAttribute(&Attributes::typeTags); }
void OSCNode::setTypeTagString(const std::string& tags) { writeAttribute(&Attributes::typeTags, tags); }
Value OSCNode::extendedType() const { return readAttribute(&Attributes::extendedType); }
void OSCNode::setExtendedType(const Value& v) { writeAttribute(&Attributes::extendedType, v); }
Value OSCNode::tags() const { return readAttribute(&Attributes::tags); }
void OSCNode::setTags(const Value& v) { writeAttribute(&Attributes::tags, v); }
Value OSCNode::range() const { return readAttribute(&Attributes::range); }
void OSCNode::setRange(const Value& v) { writeAttribute(&Attributes::range, v); }
Value OSCNode::clipmode() const { return readAttribute(&Attributes::clipmode); }
void OSCNode::setClipmode(const Value& v) { writeAttribute(&Attributes::clipmode, v); }
Value OSCNode::units() const { return readAttribute(&Attributes::units); }
void OSCNode::setUnits(const Value& v) { writeAttribute(&Attributes::units, v); }
int32_t OSCNode::access() const { return readAttribute(&Attributes::access); }
void OSCNode::setAccess(int32_t access) { writeAttribute(&Attributes::access, access); }
bool OSCNode::critical() const { return readAttribute(&Attributes::critical); }
void OSCNode::setCritical(bool critical) { writeAttribute(&Attributes::critical, critical); }
