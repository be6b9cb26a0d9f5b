#pragma once
// The OSCQuery side of a control surface's items: while the surface's switch is on, one node
// /OSCQUERY/<surface>/<key> per item in the OSCQuery address space
// (ControlSurface::oscQueryAddressSpace), with its node type, type tags, description and range.
// The publish pass writes a used item's value into its node and streams it to the clients that
// listen (ControlSurface::oscQueryStream); values from clients set the items: sliders and
// positions take normalised numbers (clamped to 0...1), pop-ups an index (rounded, clamped to
// the menu), buttons a number (non-zero is on), colour wheels an OSC colour or three or four
// numbers (each clamped to 0...1), text fields a string, slider grids one number per slider from
// the first (normalised, or in the grid's display range while it answers in it; clamped; extra
// values ignored), button grids by their OSCQuery publish type: a normalised position (one
// float), an index (one int, clamped to the grid) or one int per button from the first (its
// integer part above 0 is on). A message without a finite
// value for every part the item takes is refused (logged) and changes nothing; the node's own
// published value is not applied again.
//
// Any thread: one lock guards the nodes held; no item or address space is called under it.
// Syncs run one at a time.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/plugins/controlsurface/ControlSurfaceItem.h"
#include "platform/foundation/Object.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

class ControlSurfaceView;

class ControlSurfaceQueryNodes {
public:
    explicit ControlSurfaceQueryNodes(ControlSurfaceView& canvas);
    ~ControlSurfaceQueryNodes();
    ControlSurfaceQueryNodes(const ControlSurfaceQueryNodes&) = delete;
    ControlSurfaceQueryNodes& operator=(const ControlSurfaceQueryNodes&) = delete;

    // The paths of the nodes a sync made, dropped and described otherwise.
    struct Changes {
        std::vector<std::string> added, removed, changed;
    };
    // Makes, moves, describes and drops nodes to match the canvas's items, the surface's name
    // and its switch (all dropped while it is off).
    Changes sync();
    // Drops every node (the canvas going).
    void clear();
    // Writes a key's current value into its node and streams it; nothing without a node.
    void publish(const std::string& key);
    void publish(const ControlSurfaceItem& item);
    // The path of a key's node; "" when none is held.
    std::string pathForKey(const std::string& key) const;
    // The message an item publishes now (nullptr when it has no value to send).
    static Ref<OSCMessage> valueMessage(const ControlSurfaceItem& item, const OSCCheckedAddress& address);
    // Applies a client's message to a key's item; false (logged) when refused.
    bool apply(const std::string& key, const OSCMessage& msg);

private:
    struct Receiver;
    struct Entry {
        Ref<OSCNode> node;
        std::shared_ptr<Receiver> receiver;
        // The node's address as of the tree generation it was found in.
        std::optional<OSCCheckedAddress> address;
        uint64_t treeGeneration = 0;
    };
    // Found by every publish; walked (in key order) only when nodes are dropped.
    using Entries = std::unordered_map<std::string, Entry>;
    static std::vector<std::string> sortedKeys(const Entries& entries);
    void describe(const std::string& key, OSCNode& node) const;
    void drop(Entry& entry);

    ControlSurfaceView& canvas_;
    std::mutex syncLock_;  // one sync or clear at a time (a grid's counts change on any thread)
    mutable std::mutex lock_;
    Entries entries_;
};
