/*
 * Gives the main address space a fallback delegate that passes renamed nodes on to the receivers
 * waiting for a path.
 */
#include "app/control/receivers/NodeLinkDelegate.h"

#include <mutex>

#include "app/control/receivers/KXNodeReceiver.h"

void NodeLinkDelegate::installIfNeeded() {
    static auto* shared = new Ref<NodeLinkDelegate>(makeObject<NodeLinkDelegate>());
    static std::mutex lock;
    std::lock_guard lk(lock);
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // Check and set share the lock, so concurrent callers install once.
    if (!space->delegate()) space->setDelegate(*shared);
}

void NodeLinkDelegate::nodeRenamed(const Ref<OSCNode>& node) { KXNodeReceiver::checkForBrokenLinksToNode(node); }
