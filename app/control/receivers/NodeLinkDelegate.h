#pragma once
// The main address space's delegate until the application installs its own: every node the
// space announces (created, added or moved to a path) is offered to the waiting receivers
// (KXNodeReceiver::checkForBrokenLinksToNode). An application delegate must do the same.

#include "platform/osc/OSCAddressSpace.h"

class NodeLinkDelegate : public Object, public OSCAddressSpaceDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // Installs the shared instance on the main address space when it has no delegate.
    static void installIfNeeded();
    void nodeRenamed(const Ref<OSCNode>& node) override;

protected:
    NodeLinkDelegate() = default;
};
