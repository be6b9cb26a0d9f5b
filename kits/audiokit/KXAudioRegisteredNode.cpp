/*
 * Stores the names of nodes and keeps a sorted registry of them. The registry holds its nodes
 * weakly, so being listed does not keep a node alive. Lookups go through nodes(), which turns the
 * list into strong references under the lock, and then work on that copy. A changed name is stored
 * first, then the registry is sorted and the change posted.
 */
#include "kits/audiokit/KXAudioRegisteredNode.h"

#include "platform/basics/ReleaseAfterUnlock.h"

std::string KXAudioRegisteredNode::name() const {
    std::lock_guard guard(nameLock_);
    return name_;
}

std::string KXAudioRegisteredNode::UIDString() const {
    std::lock_guard guard(nameLock_);
    return uid_;
}

void KXAudioRegisteredNode::setUIDString(const std::string& uid) {
    if (uid.empty()) return;
    std::lock_guard guard(nameLock_);
    uid_ = uid;
}

std::vector<Ref<KXAudioConnection>> KXAudioRegisteredNode::connections() const {
    if (objectDeleted()) return {};
    return *connections_.snapshot();
}

int KXAudioRegisteredNode::audioStreamTypeCompare(const Ref<KXAudioRegisteredNode>& other) const {
    if (!other || other->type() < type()) return 1;
    return other->type() > type() ? -1 : 0;
}

// nameLock_ is released before the post because it is not recursive: an observer that asks for
// name() on this thread would otherwise block.
void KXAudioRegisteredNode::storeName(const std::string& name) {
    {
        std::lock_guard guard(nameLock_);
        name_ = name;
    }
    registry().resort();
    registry().post(selfRef<Object>());
}

void KXAudioRegisteredNode::Registry::add(const Ref<KXAudioRegisteredNode>& node) {
    {
        std::lock_guard guard(lock_);
        nodes_.push_back(node);
    }
    // resort takes lock_ itself, so the block above must have released it.
    resort();
}

// The nodes a walk takes are released after the lock: a node whose other owners let go
// meanwhile is torn down by its last reference, and its teardown leaves this registry.
void KXAudioRegisteredNode::Registry::remove(const KXAudioRegisteredNode* node) {
    // Declared before the guard and so destroyed after it. In the opposite order a last reference
    // could go under the lock, and the node's teardown would wait for lock_ on the same thread.
    ReleaseAfterUnlock later;
    std::lock_guard guard(lock_);
    std::erase_if(nodes_, [&](const auto& w) {
        auto n = later.lock(w);
        // Entries whose node is already gone are dropped along the way, so this also works once
        // the node's last strong reference has ended.
        return !n || n.get() == node;
    });
}

void KXAudioRegisteredNode::Registry::resort() {
    ReleaseAfterUnlock later;
    std::lock_guard guard(lock_);
    std::erase_if(nodes_, [](const auto& w) { return w.expired(); });
    // The sort is stable: nodes of equal type keep the order in which they were added.
    std::stable_sort(nodes_.begin(), nodes_.end(), [&](const auto& a, const auto& b) {
        auto x = later.lock(a), y = later.lock(b);
        return x && y && x->type() < y->type();
    });
}

std::vector<Ref<KXAudioRegisteredNode>> KXAudioRegisteredNode::Registry::nodes() const {
    ReleaseAfterUnlock later;
    std::vector<Ref<KXAudioRegisteredNode>> out;
    std::lock_guard guard(lock_);
    for (auto& w : nodes_)
        if (auto n = later.lock(w); n && !n->objectDeleted()) out.push_back(n);
    return out;
}

Ref<KXAudioRegisteredNode> KXAudioRegisteredNode::Registry::find(
    const std::function<bool(const KXAudioRegisteredNode&)>& match) const {
    // match runs on the copy without the lock, so it may use the registry itself. The lowest type
    // is tried first.
    for (auto& n : nodes())
        if (match(*n)) return n;
    return nullptr;
}

std::vector<Ref<KXAudioRegisteredNode>> KXAudioRegisteredNode::Registry::matchingType(int64_t mask) const {
    std::vector<Ref<KXAudioRegisteredNode>> out;
    for (auto& n : nodes())
        if (n->type() & mask) out.push_back(n);
    return out;
}

void KXAudioRegisteredNode::Registry::post(const Ref<Object>& object) const {
    NotificationCenter::defaultCenter().post(notification_, object);
}

// With "Mic" and "Mic 2" taken the result is "Mic 3". The loop has no upper limit, so taken must
// say no at some point.
std::string KXAudioUniqueName(const std::string& base, const std::function<bool(const std::string&)>& taken) {
    if (!taken(base)) return base;
    for (int i = 2;; ++i) {
        std::string candidate = base + " " + std::to_string(i);
        if (!taken(candidate)) return candidate;
    }
}
