/*
 * Keeps a tree of named nodes reachable by slash-separated addresses, and finds, creates,
 * replaces, moves and pattern-matches nodes in it. Lookups walk the tree under a shared hold of
 * the tree lock. Changes take it exclusively through the helpers ending in Locked, collect the
 * nodes that appeared, and tell the delegate after the lock is released. Dispatch goes through a
 * per-thread cache keyed by hash, space and address, and walks the tree only on a miss, during a
 * nested dispatch or after the tree generation has moved.
 */
#include "platform/osc/OSCAddressSpace.h"

#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <utility>

#include "platform/foundation/LineAllocator.h"
#include "platform/foundation/ThreadOwn.h"
#include "platform/osc/OSCPath.h"
#include "platform/osc/OSCTreeLock.h"

using osc::detail::treeLock;

namespace {
constexpr size_t kLine = LineAllocator<char>::kLine;

// True for root itself and for paths below it, compared at a component boundary: with root "/a/b",
// "/a/b/c" passes because a slash follows the prefix, while "/a/bc" fails.
bool isInsideOrSame(std::string_view path, std::string_view root) {
    if (path.size() < root.size() || path.substr(0, root.size()) != root) return false;
    return path.size() == root.size() || path[root.size()] == '/';
}
}  // namespace

// The dispatching thread's cache from address to node: 4-way set-associative, filled by
// lookups, emptied when the tree generation moves on. A slot keeps its node (and that node's
// delegate list) alive, so a delivery borrows them without touching shared reference counts.
// Delegates dispatching from inside a delivery use plain lookups, leaving the borrowed slot alone.
struct OSCAddressSpace::AddressCache {
    struct Slot {
        size_t hash = 0;
        // Null marks an empty slot. It is part of the key because one thread's cache serves every
        // space that thread dispatches to.
        const OSCAddressSpace* space = nullptr;
        std::string address;  // keeps its capacity across refills
        Ref<OSCNode> node;
        OSCNode::DelegateListCache delegates;
    };
    // The hash picks the set by remainder, so hash 515 goes to set 3 and competes only with the
    // other three ways there.
    static constexpr size_t kSets = 256, kWays = 4;
    struct Set {
        std::array<Slot, kWays> ways;
        size_t next = 0;  // the way filled next
    };
    uint64_t generation = ~uint64_t(0);
    int deliveries = 0;  // in progress on this thread
    std::array<Set, kSets> sets;

    // Releases the nodes and delegate lists but leaves the strings allocated. A null space is
    // enough to make find() miss, whatever hash and address remain in the slot.
    void empty(uint64_t now) {
        for (Set& set : sets) {
            for (Slot& slot : set.ways) {
                slot.space = nullptr;
                slot.node.reset();
                slot.delegates = {};
            }
        }
        generation = now;
    }
    // The slot holding the address, or nullptr.
    Slot* find(const OSCAddressSpace* space, std::string_view address, size_t hash) {
        for (Slot& slot : sets[hash % kSets].ways) {
            if (slot.hash == hash && slot.space == space && slot.address == address) return &slot;
        }
        return nullptr;
    }
    // The slot to fill with a new address of that hash, each way of its set in turn.
    Slot& victim(size_t hash) {
        Set& set = sets[hash % kSets];
        Slot& slot = set.ways[set.next];
        set.next = (set.next + 1) % kWays;
        return slot;
    }
};

OSCAddressSpace::AddressCache& OSCAddressSpace::addressCache() { return threadOwn<AddressCache>(); }

OSCAddressSpace::OSCAddressSpace() : OSCNode("", true) {}

const Ref<OSCAddressSpace>& OSCAddressSpace::mainAddressSpace() {
    // Held through a pointer that is never freed, so no destructor runs at exit while other
    // threads or static objects may still use the space.
    static const auto* space = new Ref<OSCAddressSpace>(make());
    return *space;
}

Ref<OSCAddressSpace> OSCAddressSpace::make() { return makeObject<OSCAddressSpace>(); }

Ref<OSCNode> OSCAddressSpace::makeNodeWithName(const std::string& name) { return OSCNode::createWithName(name); }

Ref<OSCNode> OSCAddressSpace::findNodeForAddress(std::string_view address) const {
    // Handled first because the length test below would reject a lone slash.
    if (address == "/")
        return std::const_pointer_cast<OSCAddressSpace>(
            std::static_pointer_cast<const OSCAddressSpace>(shared_from_this()));
    // Every node name is valid, so an address that is not finds nothing; only its shape
    // (one leading slash, no empty component) needs checking here.
    if (address.size() < 2 || address.front() != '/' || address.back() == '/') return nullptr;
    // Held for the whole walk: the raw node pointer and the pointer into a child map stay valid
    // only while no thread can change the tree.
    std::shared_lock lk(treeLock());
    const OSCNode* node = this;
    const Ref<OSCNode>* found = nullptr;
    // For "/a/bc" the first pass takes "a" (i=1, j=2), the second "bc" (i=3, j=5), and i=6 ends
    // the loop. Only the last node's reference is copied, and that happens before the lock is
    // released.
    for (size_t i = 1; i <= address.size();) {
        size_t j = address.find('/', i);
        if (j == std::string_view::npos) j = address.size();
        if (j == i) return nullptr;
        auto it = node->children_.find(address.substr(i, j - i));
        if (it == node->children_.end()) return nullptr;
        found = &it->second;
        node = it->second.get();
        i = j + 1;
    }
    return found ? *found : nullptr;
}

Ref<OSCNode> OSCAddressSpace::findNodeForAddress(std::string_view address, bool createIfMissing) {
    // An address that already exists is answered here, under the shared lock alone, even when
    // creation is allowed.
    if (auto node = std::as_const(*this).findNodeForAddress(address); node || !createIfMissing) return node;
    if (!osc::isValidAddress(address)) return nullptr;
    return findNodeForAddressArray(osc::pathComponents(address), true);
}

// The caller holds the tree lock. A count below the number of components finds an ancestor, and a
// count of 0 gives the space itself.
Ref<OSCNode> OSCAddressSpace::findLocked(const std::vector<std::string_view>& components, size_t count) const {
    Ref<OSCNode> node = std::const_pointer_cast<OSCNode>(std::static_pointer_cast<const OSCNode>(shared_from_this()));
    for (size_t i = 0; i < count && node; ++i) node = node->findLocalLocked(components[i]);
    return node;
}

// The caller holds the tree lock exclusively and reports the created nodes once it has let go.
// Existing nodes are reused, so created lists only the new ones, parents before children.
Ref<OSCNode> OSCAddressSpace::createPathLocked(const std::vector<std::string_view>& components, size_t count,
                                               std::vector<Ref<OSCNode>>& created) {
    Ref<OSCNode> node = std::static_pointer_cast<OSCNode>(shared_from_this());
    auto self = std::static_pointer_cast<OSCAddressSpace>(node);
    for (size_t i = 0; i < count; ++i) {
        Ref<OSCNode> child = node->findLocalLocked(components[i]);
        if (!child) {
            child = makeNodeWithName(std::string(components[i]));
            if (!child) return nullptr;
            node->attachChildLocked(child, self);
            created.push_back(child);
        }
        node = child;
    }
    return node;
}

Ref<OSCNode> OSCAddressSpace::findNodeForAddressArray(const std::vector<std::string_view>& components,
                                                      bool createIfMissing) {
    for (auto c : components) {
        if (!osc::isValidNodeName(c)) return nullptr;
    }
    {
        std::shared_lock lk(treeLock());
        if (auto node = findLocked(components, components.size()); node || !createIfMissing) return node;
    }
    if (objectDeleted()) return nullptr;
    std::vector<Ref<OSCNode>> created;
    Ref<OSCNode> node;
    {
        // Another thread may have made the path between the two locks. createPathLocked looks up
        // each component again, so it then returns the existing node and nothing is reported
        // twice.
        std::unique_lock lk(treeLock());
        node = createPathLocked(components, components.size(), created);
    }
    reportNodesRenamed(created);
    return node;
}

std::vector<Ref<OSCNode>> OSCAddressSpace::findNodesMatchingAddressArray(
    const std::vector<std::string_view>& patterns) const {
    return findNodesMatchingAddressArray(patterns, SIZE_MAX, nullptr).value_or(std::vector<Ref<OSCNode>>());
}

std::optional<std::vector<Ref<OSCNode>>> OSCAddressSpace::findNodesMatchingAddressArray(
    const std::vector<std::string_view>& patterns, size_t maxTests, size_t* tests) const {
    size_t tested = 0;
    // The destructor stores the count on every way out, including the early returns for an empty
    // pattern list and for an exceeded bound.
    struct Count {
        size_t& tested;
        size_t* out;
        ~Count() {
            if (out) *out = tested;
        }
    } count{tested, tests};
    if (patterns.empty()) return std::vector<Ref<OSCNode>>();
    // Patterns are compiled before the lock is taken, which keeps that work out of the time
    // writers have to wait.
    std::vector<osc::Pattern> compiled;
    compiled.reserve(patterns.size());
    for (auto p : patterns) compiled.emplace_back(p);
    std::shared_lock lk(treeLock());
    // The search goes level by level: each pattern component turns the nodes matched so far into
    // their matching children. Raw pointers suffice between levels because the lock is held; only
    // matches at the last level take references.
    std::vector<const OSCNode*> level{this};
    std::vector<Ref<OSCNode>> matched;
    for (size_t depth = 0; depth < compiled.size(); ++depth) {
        const bool last = depth + 1 == compiled.size();
        const osc::Pattern& pattern = compiled[depth];
        std::vector<const OSCNode*> nextLevel;
        auto take = [&](const Ref<OSCNode>& child) {
            if (last)
                matched.push_back(child);
            else
                nextLevel.push_back(child.get());
        };
        for (const OSCNode* node : level) {
            if (pattern.isLiteral()) {
                if (++tested > maxTests) return std::nullopt;
                if (auto it = node->children_.find(pattern.literal()); it != node->children_.end()) take(it->second);
                continue;
            }
            // All children are charged before any is compared. With maxTests 10 and 1 test already
            // spent, a node with 12 children raises the count to 13 and ends the search without
            // matching a name.
            tested += node->children_.size();
            if (tested > maxTests) return std::nullopt;
            for (const auto& [name, child] : node->children_)
                if (pattern.matches(name)) take(child);
        }
        level.swap(nextLevel);
    }
    return matched;
}

void OSCAddressSpace::dispatchMessage(const Ref<OSCMessage>& msg) {
    if (!msg) return;
    const std::string& address = msg->address();
    AddressCache& cache = addressCache();
    // An outer delivery on this thread is still using its slot, so this path must neither refill
    // nor empty the cache.
    if (cache.deliveries > 0) {
        // The space is excluded because handing the message to it would enter this same function
        // again without end.
        if (auto node = findNodeForAddress(std::string_view(address)); node && node.get() != this)
            node->dispatchMessage(msg);
        return;
    }
    // A node found after this read is current as of it; a later change moves the generation
    // on and the next dispatch starts from an empty cache.
    const uint64_t generation = osc::detail::treeGeneration().load(std::memory_order_acquire);
    if (generation != cache.generation) cache.empty(generation);
    const size_t hash = msg->addressHash();
    AddressCache::Slot* slot = cache.find(this, address, hash);
    if (!slot) {
        Ref<OSCNode> node = findNodeForAddress(std::string_view(address));
        // Returns before a slot is chosen, so messages to absent addresses push nothing out of the
        // cache; each of them repeats the tree walk.
        if (!node || node.get() == this) return;
        slot = &cache.victim(hash);
        slot->hash = hash;
        slot->space = this;
        // Compared for every message: room to spare keeps the characters off the line of the
        // next block's header (see makeSharedAddress in OSCMessage.cpp).
        if (slot->address.capacity() < address.size() + 2 * kLine) slot->address.reserve(address.size() + 2 * kLine);
        slot->address.assign(address);
        slot->node = std::move(node);
        // The old list belongs to the node that held this slot before and must not be used for the
        // new one.
        slot->delegates = {};
    }
    // Lowers the count even if a delegate throws; otherwise this thread would bypass its cache
    // from then on.
    struct Delivering {
        int& count;
        explicit Delivering(int& c) : count(c) { ++count; }
        ~Delivering() { --count; }
    } delivering(cache.deliveries);
    slot->node->deliverMessage(slot->node, msg, slot->delegates);
}

bool OSCAddressSpace::setNode(const Ref<OSCNode>& node, std::string_view address) {
    if (!osc::isValidAddress(address) || objectDeleted()) return false;
    auto components = osc::pathComponents(address);
    std::string leaf(components.back());
    if (node && (node->isSpace_ || !osc::isValidNodeName(leaf))) return false;
    // Declared outside the locked block, so references collected here are dropped only after the
    // tree lock is released.
    std::vector<Ref<OSCNode>> keep, created, appeared;
    Ref<OSCNode> old;
    {
        std::unique_lock lk(treeLock());
        if (!node) {
            old = findLocked(components, components.size());
            if (!old) return false;
            old->detachFromParentLocked(keep);
        } else {
            // Only a free node can be placed: it has no parent, is not deleted, and is neither
            // this space nor one of its ancestors, which would close a loop.
            if (node->parent_.lock() || node->objectDeleted() || node->hasAncestorOrSelfLocked(this)) return false;
            // For "/a/b/c" this finds or makes "a" and "b"; the given node itself becomes "c".
            Ref<OSCNode> parent = createPathLocked(components, components.size() - 1, created);
            if (!parent) return false;
            if ((old = parent->findLocalLocked(leaf))) {
                if (old == node) return true;
                old->detachFromParentLocked(keep);
            }
            // Set before attaching, because the attach call is given no separate name and children
            // are looked up by theirs.
            node->name_ = leaf;
            parent->attachChildLocked(node, std::static_pointer_cast<OSCAddressSpace>(shared_from_this()));
            node->collectSubtreeLocked(appeared);
        }
    }
    if (old) old->prepareToBeDeleted();
    created.insert(created.end(), appeared.begin(), appeared.end());
    reportNodesRenamed(created);
    return true;
}

bool OSCAddressSpace::renameAddress(std::string_view from, std::string_view to) {
    // Moving a subtree to its own path or below itself is refused, as the node would become its
    // own ancestor.
    if (!osc::isValidAddress(from) || !osc::isValidAddress(to) || isInsideOrSame(to, from)) return false;
    auto fromComponents = osc::pathComponents(from);
    auto toComponents = osc::pathComponents(to);
    for (auto c : toComponents) {
        if (!osc::isValidNodeName(c)) return false;
    }
    std::vector<Ref<OSCNode>> keep, created, moved;
    {
        std::unique_lock lk(treeLock());
        Ref<OSCNode> node = findLocked(fromComponents, fromComponents.size());
        // Both ends are checked before any parent is made, so a rename refused here leaves no new
        // nodes behind.
        if (!node || findLocked(toComponents, toComponents.size())) return false;
        Ref<OSCNode> parent = createPathLocked(toComponents, toComponents.size() - 1, created);
        if (!parent) return false;
        node->detachFromParentLocked(keep);
        node->name_ = std::string(toComponents.back());
        parent->attachChildLocked(node, std::static_pointer_cast<OSCAddressSpace>(shared_from_this()));
        node->collectSubtreeLocked(moved);
    }
    // Runs without the tree lock. The moved nodes' own delegates hear of the change first, then
    // the space's delegate hears of new parents followed by the moved nodes.
    for (auto& n : moved) n->informDelegatesOfNameChange();
    created.insert(created.end(), moved.begin(), moved.end());
    reportNodesRenamed(created);
    return true;
}

void OSCAddressSpace::setDelegate(const Ref<OSCAddressSpaceDelegateProtocol>& delegate) {
    std::lock_guard lk(delegateLock_);
    delegate_ = delegate;
}

// The space holds its delegate weakly, so this gives nullptr once the delegate is gone, and
// otherwise a reference that keeps it alive for the caller.
Ref<OSCAddressSpaceDelegateProtocol> OSCAddressSpace::delegate() const {
    std::lock_guard lk(delegateLock_);
    return delegate_.lock();
}

void OSCAddressSpace::reportNodesRenamed(const std::vector<Ref<OSCNode>>& nodes) {
    if (nodes.empty()) return;
    // Fetched once: every node in the list goes to the same delegate, and delegateLock_ is free
    // during the calls, so a delegate may call setDelegate.
    auto d = delegate();
    if (!d) return;
    for (const auto& n : nodes) d->nodeRenamed(n);
}
