#pragma once
// The canvas of a control surface: a UI builder on the grid whose items each publish their
// value on the node /<surface>/<key> of the main address space. Items are made by kind name
// ("Slider", "Button", "PopUpButton", "PopUpElement", "ColorElementHSV" (a colour wheel), "StringElement",
// "PositionElement", "MultiButtonElement", "MultiSliderElement"); a momentary button is stored as "Button" and gets
// its type back from its entry's "toggle". Keys are cleaned as surface names are (so "a/b"
// never nests a node and "/" never names the surface's own), never empty, and unique ("key",
// "key_2", "key_3", ...). A 2-D position's node is the parent of "X" and "Y", which carry
// one number each; the node itself carries nothing.
//
// A stand-alone pop-up button ("PopUpButton", made only from a stored layout or preset naming
// it) keeps its items' titles in its entry ("itemNames").
//
// Each item has a send switch: off, it has no node in the main address space and publishes
// nothing there. A toggle may be in a mutex group (by name, exact): turned on, it turns off
// every other toggle of that group on every surface (each of them publishing at once); a
// toggle of a group is not turned off by using it.
//
// Its local-preset snapshot is {"classArray": kind names, "keyArray": keys, "uiBuilder": the
// builder's snapshot, each item's entry also with "sendEnabled" and, for buttons, "toggle",
// "mtxFlg" and "mtxGrp", for pop-ups "pubType" and "pubTypeOSCQ", for positions "pubNorm",
// "pubNormOSCQ", "width" and "height", for slider grids "publishNorm", "publishNormOSCQ", "min",
// "max" and "fill"};
// loading one makes the items again. Any thread, unless said.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/plugins/controlsurface/ControlSurfaceQueryNodes.h"

class ControlSurface;

class ControlSurfaceView : public UIBuilder {
    friend struct ::ObjectFactory;

public:
    // The most items a canvas holds: snapshots, pastes and imports past it are cut (logged).
    static constexpr size_t kMaxItems = 1024;
    static Ref<ControlSurfaceView> make();
    void prepareToBeDeleted() override;

    void setControlSurface(const Ref<ControlSurface>& surface);
    Ref<ControlSurface> controlSurface() const { return surface_.lock(); }
    // The surface's name ("" without a surface): the root of the items' nodes.
    std::string surfaceName() const;
    std::string nodePathForKey(const std::string& key) const;

    // The kind names a canvas makes, in table order.
    static const std::vector<std::string>& kindNames();
    // The kind name of a key's item; "" for an unknown key.
    std::string kindNameForKey(const std::string& key) const;
    // The cells the canvas's items make (ControlSurfaceLayoutFile::kMaxCells at most): a grid its
    // cells, a pop-up its entries, any other item one.
    size_t cellCount() const;
    // The cells of one item (0 for an unknown key).
    size_t cellsOfItem(const std::string& key) const;
    // The cells an item may make besides the others' (at least one).
    int cellsLeftFor(const std::string& key) const;
    // Makes an item of a kind under the cleaned key, made unique when asked; the key it got, or
    // nothing (logged) for an unknown kind, a key that cleans to nothing or one in use, or a
    // canvas already holding kMaxItems items or no room for the item's cells.
    std::optional<std::string> createItemOfKind(const std::string& kindName, const std::string& key,
                                                bool makeUnique = false);
    // Removes an item and its node.
    void deleteItem(const std::string& key);
    // Gives an item the cleaned new key, keeping its place, frame, settings and value; its
    // nodes move along (what was bound to them stays bound). The key it got, or nothing for an
    // unknown item, text that cleans to nothing, its own key or one in use.
    std::optional<std::string> renameItem(const std::string& key, const std::string& typed);
    // Moves an item to a position of the item order (the order of the table and of layouts).
    bool moveItem(const std::string& key, size_t index);
    // A key from outside text: ASCII, blanks as "_", none of "#*,/?[]{}"; "" when nothing is left.
    static std::string cleanKey(const std::string& key);
    // The base when unused, else the first free "base_2", "base_3", ...
    std::string uniqueCSKey(const std::string& base) const;

    // Copy, paste and delete of the grid editing's context menu. Copies go to the internal
    // pasteboard "copypasta" under "ControlSurfaceView": {"classArray", "snapArray" (each item's
    // builder snapshot, its frame with it), "keyArray"}. A paste makes each copied item again
    // under a unique key ("fader_2") and answers the keys it made; nothing (and nothing changes)
    // when the pasteboard holds no copy or one lacking an array.
    static constexpr const char* kPasteboardKey = "ControlSurfaceView";
    bool copyItems(const std::vector<std::string>& keys);
    std::optional<std::vector<std::string>> pasteItems();
    void deleteItems(const std::vector<std::string>& keys);

    // A remote value dragged out of the OSCQuery browser ({"snap", "serverName"}): a new item
    // of the value's kind, keyed after the value ("freq_0", made unique), whose control sends to the
    // remote value. Refused (false) for a server, node or value not known, a value other than
    // the node's first or a node of several values (both logged), and types without an item.
    // Integers, strings and characters make what the OSCQuery client shows for them (a pop-up,
    // a text field or a toggle; other controls nothing, yet the drop is taken); a pop-up lists
    // the possible values (at most 1024), else every integer from the minimum to the maximum
    // (at most 129), else 16 from the minimum, up to the maximum or from 0. `made` gets the key.
    static constexpr size_t kMaxDroppedMenuItems = 1024, kMaxDroppedRangeItems = 129;
    bool createItemFromValueDrop(const Value& dict, std::string* made = nullptr);
    // Dispatches a key's current value into its node; nothing while the item's send switch is
    // off.
    void publishVal(const std::string& key);
    // Publishes a key's current value on its node (as publishVal) and on its OSCQuery node, the
    // item read once for both (the surface's publish pass and the mutex step).
    void publish(const std::string& key);
    // What a publish of a key's item reads; nothing for an unknown key.
    std::optional<ControlSurfaceItem> publishedItem(const std::string& key) const;

    static constexpr const char* kDefaultMutexGroup = "Button Group";
    static constexpr size_t kMaxMutexGroupLength = 256;
    // The item's send switch (on for a new item); nothing for an unknown key.
    bool sendEnabled(const std::string& key) const;
    void setSendEnabled(const std::string& key, bool on);
    // The toggle's mutex group: whether it is in one, and the group's name (cut to
    // kMaxMutexGroupLength).
    bool mutexFlag(const std::string& key) const;
    void setMutexFlag(const std::string& key, bool on);
    std::string mutexGroup(const std::string& key) const;
    void setMutexGroup(const std::string& key, const std::string& group);
    // What a button grid carries on its node and on its OSCQuery node: the normalised position
    // of the button switched on last (one float), its index (a float on the node, an int over
    // OSCQuery), or every button (one value each). A new grid sends normalised and answers
    // OSCQuery per button.
    enum PublishType : int32_t { kPublishNormalized = 0, kPublishIndex = 1, kPublishPerCell = 2 };
    PublishType publishTypeDS(const std::string& key) const;
    PublishType publishTypeOSCQ(const std::string& key) const;
    // Nothing for another kind or a type outside the three.
    void setPublishTypeDS(const std::string& key, int64_t type);
    void setPublishTypeOSCQ(const std::string& key, int64_t type);
    // A button grid sending every button, and every slider grid, has one node per cell below
    // its item's: "<column>_<row>" (the OSC-path form of "<column>,<row>", both from 0; cell
    // row x columns + column), a button's state or a slider's value on each. The item's node
    // is then only their parent. A change of counts or type keeps the cells' nodes that stay
    // (what is bound to them stays bound) and makes or drops only the others.
    std::vector<std::string> cellNodePaths(const std::string& key) const;
    // A slider's, slider grid's or position's node (a grid's cell nodes) carries normalised
    // values, else values in its range (a position's: its size); its OSCQuery node likewise
    // takes and answers normalised values (ranges 0 to 1), else values in that range. Both on
    // for a new item.
    bool publishNormalizedDS(const std::string& key) const;
    // A slider's display range (its ranged value publishes in it unless normalised); false for
    // another kind or no range (min not below max, or not finite).
    bool setSliderRange(const std::string& key, double min, double max);
    bool publishNormalizedOSCQ(const std::string& key) const;
    void setPublishNormalizedDS(const std::string& key, bool on);
    void setPublishNormalizedOSCQ(const std::string& key, bool on);
    // A slider grid's display range (0 to 1 for a new grid); refused (false) unless both ends
    // are finite and min < max.
    bool setSliderGridRange(const std::string& key, double min, double max);
    // Its sliders' fill origin, normalised (clamped to 0...1; not a finite number: refused).
    bool setSliderGridFill(const std::string& key, double normalized);
    // What a pop-up (element or stand-alone) publishes on its node: the chosen index (an int),
    // one boolean per item on a node below its own ("<node>/<title>", the title cleaned as keys
    // are; true for the chosen title), or the chosen title (a string); over OSCQuery its index
    // or its title (a string node listing every title). Both the index for a new pop-up.
    enum MenuPublishType : int32_t { kMenuIndex = 0, kMenuPerItem = 1, kMenuTitle = 2 };
    static constexpr int32_t kMenuOSCQTitle = 1;  // over OSCQuery
    int32_t menuPublishTypeDS(const std::string& key) const;
    int32_t menuPublishTypeOSCQ(const std::string& key) const;
    // Nothing for another kind or a type outside its list (OSCQuery: index or title).
    void setMenuPublishTypeDS(const std::string& key, int64_t type);
    void setMenuPublishTypeOSCQ(const std::string& key, int64_t type);
    // A 2-D position's size (1 x 1 for a new one): its sliders range over it, and its "X" and
    // "Y" carry the point in it while publishNormalizedDS is off (its OSCQuery node likewise,
    // ranges 0 to width and 0 to height, while publishNormalizedOSCQ is off). Refused
    // (false) for another kind or a size that is not finite and positive.
    bool setPositionSize(const std::string& key, gfx::Size size);
    std::optional<gfx::Size> positionSize(const std::string& key) const;
    // Makes a button a toggle or a momentary button, keeping its key, place, frame, node and
    // settings; an active toggle made momentary goes off. False for another kind.
    bool setButtonToggle(const std::string& key, bool toggle);
    // A colour wheel may also publish its parts, each a float on a child node of its node:
    // "R", "G", "B" and "A" (kPublishRGB), "H", "S", "V" and "A" (kPublishHSV); "A" once. The
    // child nodes are there while the bit is set and the send switch on.
    static constexpr int32_t kPublishRGB = 1, kPublishHSV = 2;
    int32_t colorPublishType(const std::string& key) const;
    // Nothing for another kind or bits outside the two.
    void setColorPublishType(const std::string& key, int64_t bits);
    // Brings every grid's cell nodes and its cells' drag snapshots in step (the surface renamed).
    void syncAllCellNodes();
    // The items' OSCQuery nodes (ControlSurfaceQueryNodes).
    ControlSurfaceQueryNodes& queryNodes() { return *queryNodes_; }
    // Brings the OSCQuery nodes in step with the items, the surface's name and switch; when
    // announce, OSCQuery clients hear of each node made or dropped.
    void syncQueryNodes(bool announce);

    // A grid of other counts: its OSCQuery node is described anew (clients hear of it).
    void gridElementChanged() override;
    // An item's label: its title instead of its key (nullopt: the key). Sliders and buttons keep
    // it in the item's entry ("label"), the element kinds in their own snapshots.
    void setItemLabel(const std::string& key, const std::optional<std::string>& label);
    std::optional<std::string> itemLabel(const std::string& key) const;

    // ---- TouchOSC pages (ControlSurfaceTouchOSC.cpp)
    // Replaces the items by one page of a TouchOSC import dictionary (tosc::readLayoutFile):
    // faders, rotaries and encoders become sliders, push and toggle buttons toggles, multi-faders
    // multi-sliders, multi-push and multi-toggles multi-buttons (1 to 64 a side, at most 1024
    // cells) and xy pads ranging from 0 to a positive end 2-D positions; the rest makes nothing.
    // Each item sits on the grid where its control sat (20 pixels a cell), is titled by the label
    // control overlapping it most, and, with receivers, listens on the node its control's
    // messages reach: "/OSC" and the control's address, else /OSC/<page name>/<key> (multi-faders
    // add "/<slider>", multi-buttons "/<column>/<row>"). The canvas ends in grid mode.
    void loadTouchOSCDict(const Value& page, const std::string& pageName, bool createReceivers, bool ignoreIfHidden,
                          bool enableEcho, const std::string& echoOutput);
    // The text of the page's label control whose frame overlaps the rectangle (TouchOSC pixels)
    // most; of equal overlaps the first in the page's order.
    std::optional<std::string> titleOfLabelInTouchOSCDict(const Value& page, const gfx::Rect& itemRect) const;

    // Leaving the user interface inspector leaves "Control Surface Options" too.
    void setInspected(bool inspected) override;
    // A receiver of an item may not bind to the item's node or what lies below it, nor to its
    // OSCQuery node (refused, logged): a value would loop back through the publish.
    bool isReceiverPathSafeForKey(const std::string& key, const std::string& path) override;
    // A position element's x or y slider ("X", "Y") is refused only its own axis node and what
    // lies below it (not logged); the OSCQuery node as above.
    bool isReceiverPathSafeForKeyPart(const std::string& key, const std::string& part,
                                      const std::string& path) override;
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;

protected:
    ControlSurfaceView();
    // The mutex step of a used toggle.
    void buttonUsed(const std::string& key) override;

private:
    // Both panes show the items again.
    void noteItemsChanged();
    // One item's builder snapshot, leaving the canvas's grid as it is.
    void loadItemSnapshot(const std::string& key, const Value& entry);
    struct ItemOptions {
        bool send = true;
        bool mutex = false;
        std::string group = kDefaultMutexGroup;
        PublishType pubType = kPublishNormalized, pubTypeOSCQ = kPublishPerCell;
        int32_t colorPub = 0;
        bool publishNorm = true, publishNormOSCQ = true;  // sliders, slider grids, positions
        int32_t menuPub = kMenuIndex, menuPubOSCQ = kMenuIndex;
        std::optional<std::string> label;  // sliders and buttons
    };
    // Where a key's messages go, found once: its node, its cells' nodes (in cell order) and
    // its colour parts' (the letters' order; none for a bit not set), each with its address
    // checked. Complete ones are kept until the item's nodes are made or dropped again
    // (refreshTargets) or any node tree changes its paths (osc::pathGeneration).
    struct Target {
        Ref<OSCNode> node;
        std::optional<OSCCheckedAddress> address;
    };
    struct Targets {
        Kind kind;
        uint64_t treeGeneration = 0;
        bool complete = true;
        Target node;
        std::vector<Target> cells;
        std::vector<Target> parts;
    };
    std::shared_ptr<const Targets> targetsForKey(const std::string& key, Kind kind);
    // Drops a key's kept targets (its nodes were made or dropped): the next publish finds them.
    void refreshTargets(const std::string& key);
    void keepAllTargets();
    // Called with targetsLock_ held.
    std::shared_ptr<Targets> findTargets(const std::string& key, Kind kind, uint64_t treeGeneration) const;
    // One message to a target, filled; nothing without its node.
    static void send(const Target& to, const std::function<void(OSCMessage&)>& fill);
    void publishVal(const ControlSurfaceItem& item);
    // A colour's parts on the child nodes of its bits.
    static void publishColorParts(const ControlSurfaceItem& item, const Targets& to);
    // Makes a grid's cell nodes and drops the cell nodes it no longer has.
    void syncCellNodes(const std::string& key);
    // The receivers a data-source drag of an item offers, bound to its node: a slider's
    // "FloatNodeReceiver" and "BoolNodeReceiver" (and, while it publishes in its range,
    // "IndexNodeReceiver"), a button's "BoolNodeReceiver" (a momentary's toggling on every rise)
    // and "FloatNodeReceiver", a pop-up's "FloatNodeReceiver" and "IndexNodeReceiver" for its
    // index or "StringNodeReceiver" for its title (none for booleans per item), a colour wheel's
    // "ColorNodeReceiver"; none while it sends nothing.
    void syncDragSnapshots(const std::string& key);
    // A pop-up's value published again (its publish type changed).
    void republishValue(const std::string& key);
    // Each cell's drag snapshots ("BoolNodeReceiver", "FloatNodeReceiver") name the node its
    // value goes to: its cell node, else the grid's (none while it sends nothing).
    void syncCellDragSnapshots(const std::string& key, const std::vector<std::string>& paths);
    // One message per cell on its node, filled by cell index; nothing unless every cell has one.
    static void publishCells(const Targets& to, size_t cells, const std::function<void(size_t, OSCMessage&)>& fill);
    // Makes the child nodes of a colour's set bits and removes the others.
    void syncColorChildNodes(const std::string& key);
    // A position's "X" and "Y" below its node, while it sends.
    void syncPositionChildNodes(const std::string& key);
    static constexpr const char* kPositionAxes[] = {"X", "Y"};
    ItemOptions options(const std::string& key) const;
    // Stores one option of a key's item; false when it already had that value.
    template <class T>
    bool storeOption(const std::string& key, T ItemOptions::*field, T value) {
        std::lock_guard lock(optionsLock_);
        T& stored = options_[key].*field;
        if (stored == value) return false;
        stored = value;
        return true;
    }
    // The builder's items snapshot with each item's options in its entry.
    Value itemSnapshots();
    // Marks a slider or slider grid used, so the next pass publishes it again.
    void republish(const std::string& key);
    // An entry's options ("sendEnabled", "mtxFlg", "mtxGrp"); what it lacks stays as it is.
    void loadItemOptions(const std::string& key, const Value& entry);
    // A stand-alone pop-up button's items from its entry's "itemNames" (titles in order).
    void loadMenuItems(const std::string& key, const Value& entry);
    // The toggles of a mutex group (this canvas).
    std::vector<std::string> mutexPeers(const std::string& group) const;
    WeakRef<ControlSurface> surface_;
    std::unique_ptr<ControlSurfaceQueryNodes> queryNodes_;
    mutable std::mutex optionsLock_;
    std::mutex cellNodesLock_;  // one cell-node sync at a time (counts change on any thread)
    // While items are made again (renames, loads) their cell nodes wait: an item passes through
    // a new item's settings first, which would drop the nodes bound to. Every grid is brought in
    // step when the last hold ends.
    std::atomic<int> cellNodesHeld_{0};
    struct HoldCellNodes {
        explicit HoldCellNodes(ControlSurfaceView& v) : view(v) { ++view.cellNodesHeld_; }
        ~HoldCellNodes() {
            if (--view.cellNodesHeld_ == 0) view.syncAllCellNodes();
        }
        HoldCellNodes(const HoldCellNodes&) = delete;
        HoldCellNodes& operator=(const HoldCellNodes&) = delete;
        ControlSurfaceView& view;
    };
    std::unordered_map<std::string, ItemOptions> options_;  // items with other than the defaults
    std::mutex targetsLock_;                                // a key's targets are found and dropped one at a time
    std::unordered_map<std::string, std::shared_ptr<const Targets>> targets_;  // found by every publish
    std::atomic<bool> loading_{false};  // a local preset being loaded: one notice at its end
    // Marks a load for its scope (declared before a HoldCellNodes, it ends after it). At its end
    // every item's targets are found once, so the next pass sends without finding them.
    struct LoadingScope {
        explicit LoadingScope(ControlSurfaceView& v) : view(v) { view.loading_.store(true); }
        ~LoadingScope() {
            view.loading_.store(false);
            view.keepAllTargets();
        }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;
        ControlSurfaceView& view;
    };
};
