#pragma once
// The keyed parameter panel (the UI builder) a host fills from what its filter, composition or
// plug-in publishes: one item per input key (a slider, a toggle or momentary button, a position,
// a rectangle, a colour, or an element: a tap, audio
// or audio-FFT element, which holds a consumer of the tap the user picks and whose frames the
// host reads each render, an audio spectrum element or an address-space node element). Items
// change on any thread (sliders follow their receivers, so OSC and MIDI reach them); each
// change marks the key, and the host takes the marked values once per render (the changes
// since the last one). The panel saves and restores its items' values by key.
//
// A host describes the items it wants and hands the list to rebuildInterface from any thread: on
// the main thread the panel is rebuilt at once, elsewhere the rebuild is queued there and the old
// items keep their values (and renders go on with them) until it has run. The factories may run
// on any thread too: each item is configured completely before it is listed, and views learn of
// it on the main thread (kRebuiltNotification).
//
// Used items: each key is marked at most once between two drains (takeTriggeredItems); with
// storeAllVals every value a slider, button or grid produced is kept as well, in order.
//
// A model: UIBuilderView (app/effects/views) shows its elements' own views, stacked.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/effects/core/VidFXTapInput.h"
#include "app/elements/grids/GridElements.h"
#include "app/elements/node/OSCNodeElement.h"
#include "app/elements/popup/PopUpElement.h"
#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/elements/taps/KXAudioSpectrumReceiver.h"
#include "app/elements/taps/TapElement.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/coreimage/CIValue.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"

class ElementBox;
class PositionElement;
class StringElement;
class SliderUIObject;
class ButtonUIObject;
class FileElement;
class ColorElementHSV;
class ClockElement;
class MeasurePosElement;
class BPMElement;

class UIBuilder : public Object,
                  public KXSnapshotProtocol,
                  public PopUpElementDelegate,
                  public LocalPresetTargetProtocol,
                  public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    enum class Kind {
        Slider,
        Toggle,
        Position,
        Rectangle,
        Color,
        TapInput,
        AudioInput,     // an audio input: an audio element (waveform taps)
        AudioFFTInput,  // an audio-FFT input: an audio-FFT element (spectrum taps)
        AudioSpectrum,  // the band levels of an audio input: an audio spectrum element
        OSCNode,        // the values below a node of the main address space: a node element
        PopUp,          // a menu: a pop-up element (the chosen position)
        ButtonGrid,     // a grid of buttons: a multi-button element
        SliderGrid,     // a grid of sliders: a multi-slider element
        String,         // a text: a string element (a text field item)
        Momentary,      // an event: a momentary button (marked on each press)
        File,           // a text stepped by unit: a file element (its current unit)
        MeasurePos,     // a clock's position in the measure: a measure-position element
        BPM,            // a clock's tempo: a BPM element
        DMXReceiver,    // the channels of a DMX universe: a DMX receiver element
        // A host's text or image source element: a pop-up of the library's sources. Its host
        // keeps it and its choice (the panel neither snapshots nor tears it down).
        SourceElement,
        PopUpButton,  // a menu: a pop-up button of its own, no element box (the chosen position)
    };

    // Posted on the main thread, with the panel as object, once a rebuild has made its items, and
    // after an item was made or deleted outside a rebuild.
    static constexpr const char* kRebuiltNotification = "UIBuilderRebuiltNotification";

    static Ref<UIBuilder> make();
    void prepareToBeDeleted() override;

    // One item of a rebuilt panel. Sliders range over [min, max]; `initial` is the first value
    // (a number, a vector or a colour by kind); `send` marks it changed, so the next render
    // passes it on.
    struct ItemSpec {
        std::string key;
        Kind kind = Kind::Slider;
        double min = 0, max = 1;
        CIValue initial{};
        bool send = false;
        // A pop-up's entries; initial is the chosen position.
        std::vector<std::string> titles{};
        std::string text{};  // a string item's first text
        // A position whose values are pixels of this size (the element keeps it normalised);
        // none: its values are the normalised point.
        gfx::Size pixelSize{};
        // A normalised position whose host maps the point into lo...hi per axis: its sliders
        // show that range. None: they show the element's size.
        std::optional<std::pair<gfx::Point, gfx::Point>> range{};
        // A file item's element when its host made it and keeps it; none: the panel makes one.
        Ref<FileElement> fileElement{};
        // A pop-up listing the fonts (the value is the chosen font's name); `text` is the font
        // shown first when the menu lists it (not sent).
        bool fontMenu = false;
        // A source element's element (its host made it and keeps it).
        Ref<ElementBox> sourceElement{};
        // The item's title (a slider's name, a button's two titles, an element's title); empty:
        // its key.
        std::string title{};
    };
    // Replaces every item by the listed ones, on the main thread (at once there, else queued).
    // A later rebuild supersedes one still queued; a snapshot loaded while one is queued is kept
    // and applied to the new items.
    void rebuildInterface(std::vector<ItemSpec> items);
    bool rebuildPending() const;
    // Controls made off the main thread so far in this process (each one is logged).
    static uint64_t controlsMadeOffMainThread();

    // Titles a key's item as a rebuild's title does; false for an unknown key.
    bool setTitleForKey(const std::string& title, const std::string& key);
    // Removes every item (and every used mark and recorded value).
    void clearInterface();
    // Keys: each factory refuses (nullptr, logged) an empty key or one in use.
    bool isKeyUnique(const std::string& key) const;
    // The base itself when unused, else the first unused of "base 2", "base 3", ...
    std::string uniqueKeyForBaseString(const std::string& base) const;
    // Removes and tears down a key's item; nothing for an unknown key.
    void deleteItemWithKey(const std::string& key);
    // Moves the item at `from` so that it comes before the one now at `to` (to may be the count:
    // last); false (nothing moved) for a position out of range or a move that changes nothing.
    bool moveItem(size_t from, size_t to);
    // Moves a key's item to a position of the item order (past the end: the last); false for an
    // unknown key.
    bool moveItemWithKey(const std::string& key, size_t index);
    // Sliders range over [min, max] in the filter's units and start at the default.
    Ref<SliderUIObject> createSliderForKey(const std::string& key, double min, double max, double initial);
    // A toggle titled with its key; a momentary button marks its key on each press.
    Ref<ButtonUIObject> createButtonForKey(const std::string& key, bool initial);
    Ref<ButtonUIObject> createMomentaryButtonForKey(const std::string& key);
    Ref<ButtonUIObject> buttonForKey(const std::string& key) const;
    // The new element; nullptr (logged) for a key in use.
    Ref<PositionElement> createPositionElementForKey(
        const std::string& key, const CIVector& initial, gfx::Size pixelSize = {},
        const std::optional<std::pair<gfx::Point, gfx::Point>>& range = std::nullopt);
    // The pixel size of every position read in pixels.
    void setPositionPixelSize(gfx::Size size);
    void createRectangleElementForKey(const std::string& key, const CIVector& initial);
    void createColorElementRGBForKey(const std::string& key, const CIColor& initial);
    // A colour item shown as a wheel with hue, saturation, value and alpha sliders; a Color
    // item like the RGB one (the same value and snapshot form).
    Ref<ColorElementHSV> createColorElementHSVForKey(const std::string& key, const CIColor& initial);
    void createTapElementForKey(const std::string& key);
    void createAudioElementForKey(const std::string& key);
    void createAudioFFTElementForKey(const std::string& key);
    void createAudioSpectrumReceiverForKey(const std::string& key);
    void createOSCNodeElementForKey(const std::string& key);
    // A pop-up whose value is the chosen position; the font menu's is the chosen font name
    // (read it with popUpElementForKey). Each choice marks the key.
    Ref<PopUpElement> createPopUpElementForKey(const std::string& key);
    Ref<PopUpElement> createFontMenuElementForKey(const std::string& key);
    Ref<PopUpElement> popUpElementForKey(const std::string& key) const;
    void popUpElementUsed(PopUpElement* element) override;
    // A pop-up button with no box around it, 17 points high: its value is the chosen position
    // (-1 for none), and each choice marks the key. nullptr for a key in use.
    Ref<PopUpButtonUIObject> createPopUpButtonForKey(const std::string& key);
    Ref<PopUpButtonUIObject> popUpButtonForKey(const std::string& key) const;
    void popUpButtonUsed(PopUpButtonUIObject& popUp);
    // The menu of a PopUp or PopUpButton item; nullptr for other items.
    Ref<PopUpButtonUIObject> menuForKey(const std::string& key) const;
    // A grid of columns x rows cells (a grid spec's initial value is the vector (columns, rows));
    // nullptr for a key in use. Hosts read the cells with normalizedValArrayForKey; a change marks
    // the key with a null value.
    Ref<MultiButtonElement> createMultiButtonElementForKey(const std::string& key, double columns, double rows);
    Ref<MultiSliderElement> createMultiSliderElementForKey(const std::string& key, double columns, double rows);
    // The element box of a key's item (tap, colour, rectangle, spectrum, node or grid
    // elements); nullptr for the other kinds.
    Ref<ElementBox> elementForKey(const std::string& key) const;
    std::vector<double> normalizedValArrayForKey(const std::string& key) const;
    // A grid's cell changed (any thread).
    void markGridUsed(const std::string& key);
    // A grid's counts changed (any thread): views lay out again on the main thread.
    virtual void gridElementChanged() { postChanged(); }

    std::vector<std::string> keys() const;
    std::optional<Kind> kindForKey(const std::string& key) const;
    Ref<SliderUIObject> sliderForKey(const std::string& key) const;
    // An element's new value (its delegate, any thread): stored as the item's value and marked.
    void elementValueChanged(const std::string& key, const CIValue& value);
    // Sets an item's value as a control would and marks it; false (logged) for an unknown key,
    // a tap input or a value of another kind (a slider takes a finite number in its range).
    bool setValueForKey(const CIValue& value, const std::string& key);
    CIValue valueForKey(const std::string& key) const;
    // A key's kind, its controls and its value (as valueForKey answers it), found under one
    // lock: what a pass over many items reads of each. Nothing for an unknown key.
    struct ItemRead {
        Kind kind;
        Ref<SliderUIObject> slider;
        Ref<ButtonUIObject> button;
        Ref<StringElement> string;
        Ref<ElementBox> element;
        CIValue value;
    };
    std::optional<ItemRead> readItemForKey(const std::string& key) const;
    // The video tap inputs (TapInput items only).
    std::vector<std::string> tapInputKeys() const;
    // The tap consumer of a tap input; nullptr for other items and without a tap maker.
    Ref<VidFXTapInput> tapInputForKey(const std::string& key) const;
    // The element of a tap, audio or audio-FFT input; nullptr for other items.
    Ref<TapElement> tapElementForKey(const std::string& key) const;
    Ref<KXAudioSpectrumReceiver> audioSpectrumReceiverForKey(const std::string& key) const;
    Ref<OSCNodeElement> oscNodeElementForKey(const std::string& key) const;
    // The keys of the items of a kind, in the panel's order.
    std::vector<std::string> keysOfKind(Kind kind) const;
    // The element of a position item; nullptr for other items.
    Ref<PositionElement> positionElementForKey(const std::string& key) const;
    // String items: a text element each. The host sets a text without hearing it back, and
    // takes the texts edited, received or loaded since the last call. The new element; nullptr
    // (logged) for a key in use.
    Ref<StringElement> createStringElementForKey(const std::string& key, const std::string& initial);
    Ref<StringElement> stringElementForKey(const std::string& key) const;
    // A file element: the host gives it the text and reads its current unit; each step marks
    // the key with the unit. Its owner keeps using it after clearInterface (which only drops it).
    Ref<FileElement> createFileElementForKey(const std::string& key);
    Ref<FileElement> fileElementForKey(const std::string& key) const;
    // Lists a host's own file element under its key, keeping the element's delegate; false
    // (logged) without a key or for a key in use.
    bool addFileElement(const Ref<FileElement>& element);
    // Lists a host's own source element under its key, as addFileElement does.
    bool addSourceElement(const Ref<ElementBox>& element);
    // Clock elements: each follows the clock picked in it (the first clock when made), and each
    // value of that clock marks the key with the value (any thread); nullptr for a key in use.
    Ref<MeasurePosElement> createMeasurePosElementForKey(const std::string& key);
    Ref<BPMElement> createBPMElementForKey(const std::string& key);
    // The element of a MeasurePos or BPM item; nullptr for other items.
    Ref<ClockElement> clockElementForKey(const std::string& key) const;
    // A DMX receiver element as the devices layer makes it: the element, its universe pop-up,
    // what keeps its delegate, and its 512 channel values (any thread). The maker calls
    // `updated` at each of the element's updates.
    struct DMXReceiverParts {
        Ref<ElementBox> element;
        Ref<PopUpButtonUIObject> popUp;
        Ref<Object> delegate;
        std::function<std::vector<float>()> channels;
    };
    static Hook<DMXReceiverParts(std::function<void()> updated)> dmxReceiverMaker;
    // The element that picks a DMX universe, titled "Choose DMX Universe"; each update marks the
    // key. nullptr (logged) without a maker or for a key in use.
    Ref<ElementBox> createDMXReceiverElementForKey(const std::string& key);
    // The channel values of a DMX receiver item; empty for other items and while it is off.
    std::vector<float> dmxChannelsForKey(const std::string& key) const;
    Ref<PopUpButtonUIObject> dmxReceiverPopUpForKey(const std::string& key) const;
    // A file item's unit was used (any thread): kept for takeTriggeredStrings, and the key marked.
    void markStringUsed(const std::string& key, const std::string& text);
    bool setStringForKey(const std::string& text, const std::string& key);
    std::map<std::string, std::string> takeTriggeredStrings();
    // The latest frame of every tap input whose tap has one, by key: rectangle textures not held
    // by a hardware decoder when asked, else as the taps hold them.
    std::map<std::string, Ref<KXBuffer>> allocTapBuffers(bool rectNonH264) const;
    // The values changed since the last call, by key; empties the list.
    std::map<std::string, CIValue> takeTriggeredItems();
    size_t triggeredCount() const;
    // Also keep every value produced (sliders their normalised value, buttons their state, grids
    // their cells); turning it on or off drops what was kept.
    void setStoreAllVals(bool flag);
    bool storeAllVals() const;
    // The values kept since the last call, by key, in the order they came; empties the list.
    std::map<std::string, std::vector<Value>> takeTriggeredItemVals();
    // Counts the values marked since the panel was made: a host's output changes when it does.
    uint64_t changeGeneration() const { return changeGeneration_.load(std::memory_order_acquire); }

    // Each item's own snapshot under its key (a slider's, a toggle's, a pop-up's, an element's;
    // a colour or rectangle {"value": the value}), with "grdFrm" (its grid frame) when placed,
    // plus "KXGridMode" (true, only in grid mode) and "KXGridSize" (unless 0 x 0; -1 x -1 when
    // never set). While a rebuild is queued, a snapshot loaded meanwhile is answered as given.
    Value createSnapshot() override;
    // Restores the items it names that exist here; each restored value is marked. Reads that
    // form, the one saved before it ({"items": {key: entry}}, see createItemEntries) and the
    // older one (element snapshots of the older kinds by key, each converted).
    void loadSnapshot(const Value& snap) override;
    // {key: entry} for the items a snapshot of any of those forms names: an entry holds the
    // item's snapshot under "slider", "button", "popUp", "popUpButton", "rTap", "string",
    // "position" or "element", or its value under "value", beside "grdFrm" and the members the
    // owner keeps per item.
    Value itemEntriesOfSnapshot(const Value& snap) const;
    // An entry as createSnapshot writes it: the part's snapshot with the entry's other members.
    static Value snapshotOfEntry(const Value& entry);
    // The older form: {key: an element's older snapshot}, each converted by the first kind that
    // knows it (tap, position, RGB colour, slider, button) into {"items": ...}; values no kind
    // knows are dropped. Null for an empty or missing dictionary.
    static Value _convertB7SnapDict(const Value& legacy);
    // A local-preset target: its presets hold the whole snapshot.
    Value createLocalPresetSnapshot() override { return createSnapshot(); }
    void loadLocalPresetSnapshot(const Value& snap) override { loadSnapshot(snap); }
    void setUIItemDescription(const std::string& description);
    std::string uiItemDescription() const;

    // The margins of the stacked layout in points (default 0); views read them when they lay out.
    void setPads(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t lPad() const { return lPad_.load(); }
    int32_t tPad() const { return tPad_.load(); }
    int32_t rPad() const { return rPad_.load(); }
    int32_t bPad() const { return bPad_.load(); }
    // An empty builder shows "(Inspect to make new UI items)", 40 points high (default off).
    void setShowInspectInstructions(bool flag) { showInspectInstructions_.store(flag); }
    bool showInspectInstructions() const { return showInspectInstructions_.load(); }

    // ---- grid layout (UIBuilderLayout.cpp). Grid sizes and frames are whole cells; a side is
    // 1 to kMaxGridSide. Switching between the stacked and the grid layout keeps the frames.
    static constexpr double kMaxGridSide = 1000;
    // Turning it on places the items not placed yet below the placed ones and grows the grid.
    void setGridMode(bool on);
    bool gridMode() const;
    void setGridModeEditFlag(bool flag);
    bool gridModeEditFlag() const;
    // Rounded, clamped to 1...kMaxGridSide and raised to hold every placed item (logged when
    // changed); false for no change, and (logged) for a side not finite or not above zero.
    bool setGridSize(gfx::Size size);
    // -1 x -1 until set.
    gfx::Size gridSize() const;
    // Quarter turns applied by rotateGrid, 0 to 3.
    int32_t gridRotate() const;
    // A key's frame in cells (all zero: not placed): rounded, at least one cell a side and
    // inside the largest grid (logged when changed); false (logged) for an unknown key or a
    // number not finite.
    bool setGridFrameForKey(const gfx::Rect& frame, const std::string& key);
    gfx::Rect gridFrameForKey(const std::string& key) const;
    // Controls 4 x 1 and 8 x 2, element boxes 3 x 2 (or the kind's own) and 8 x 2.
    gfx::Size minGridSizeForKey(const std::string& key) const;
    gfx::Size initialGridSizeForKey(const std::string& key) const;
    // The smallest grid that holds every placed item (0 x 0 for none).
    gfx::Size calculateMinGridSize() const;
    // Grid mode: places unplaced items at x 0 below all placed ones, each at its initial size,
    // and grows the grid to hold them.
    void autoPositionGrid();
    // Moves the items to the grid's top left corner and shrinks the grid around them.
    void minimizeGrid();
    // A quarter turn: the right edge becomes the top edge; the grid's sides swap. Button and
    // slider grids swap their columns and rows (their cells' receivers follow the cells), and
    // positions swap their axes, inverting them by the turns made.
    void rotateGrid();
    // A grid element's snapshot turned a quarter: the counts "{c, r}" under part's countsKey
    // become "{r, c}" and the receivers, one a cell in row order, follow their cells (missing
    // ones skipped). The snapshot itself when it has no such part or counts.
    static Value _turnedGridElementSnapshot(const Value& snap, const std::string& part, const std::string& countsKey);
    // A position element's snapshot with its "X" and "Y" swapped and their first receivers'
    // "inv" set for `gridRotate` quarter turns; null when either axis is missing.
    static Value _turnedPositionSnapshot(const Value& snap, int32_t gridRotate);

    // Whether a receiver of a key's item (its control, its grid's cells, its colour) may bind to
    // a path: every path here; a panel whose items publish nodes refuses those.
    virtual bool isReceiverPathSafeForKey(const std::string& key, const std::string& path) { return true; }
    // The same for one part of the item (a position element's "X" or "Y" slider); the item's
    // own answer unless a panel tells the parts apart.
    virtual bool isReceiverPathSafeForKeyPart(const std::string& key, const std::string& part,
                                              const std::string& path) {
        return isReceiverPathSafeForKey(key, path);
    }

    // Inspection: one inspector for every builder; leaving it uninspects the items' controls.
    static Ref<InspectorObject> classInspector();
    static void inspectThisObject(const Ref<UIBuilder>& builder);
    static void uninspectThisObject(const Ref<UIBuilder>& builder);
    Ref<InspectorObject> inspectorInstance() const override { return classInspector(); }
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    void uninspectAllItems();

protected:
    UIBuilder() = default;
    // The current items' entries by key (the form itemEntriesOfSnapshot answers).
    Value createItemEntries();
    // {"items": the entries} with the grid members once the grid was used; null when empty (the
    // form an owner whose own snapshot wraps the entries keeps writing).
    Value createItemsFormSnapshot();
    // A button's action ran (after its key was marked), outside the builder's lock.
    virtual void buttonUsed(const std::string&) {}

private:
    struct Item {
        Kind kind;
        Ref<SliderUIObject> slider{};
        CIValue value{};
        Ref<VidFXTapInput> tap{};
        Ref<ElementBox> element{};
        Ref<PopUpElement> popUp{};
        Ref<Object> elementDelegate{};  // what the element tells the panel (it holds it weakly)
        Ref<Object> partDelegate{};     // a second one, of a position element's y slider
        Ref<PositionElement> position{};
        Ref<Object> relay{};  // the element's or the control's delegate
        Ref<StringElement> string{};
        bool pixels = false;  // a position read in pixels
        Ref<ButtonUIObject> button{};
        gfx::Rect gridFrame{};                              // in cells; all zero: not placed
        bool hostsElement = false;                          // the host's own file element: the host tears it down
        Ref<PopUpButtonUIObject> dmxPopUp{};                // a DMX receiver's universe menu
        std::function<std::vector<float>()> dmxChannels{};  // and its channels
        Ref<PopUpButtonUIObject> popUpButton{};             // a pop-up button of its own
    };
    // A frame as setGridFrameForKey keeps it; nullopt for a number not finite.
    std::optional<gfx::Rect> sanitisedGridFrame(const gfx::Rect& frame, const std::string& key) const;
    gfx::Size minGridSizeLocked() const;
    // The minimum and the initial grid size of a key's item.
    std::pair<gfx::Size, gfx::Size> gridSizesForKey(const std::string& key) const;
    void applyGridSnapshot(const Value& snap);
    // After a change of the grid's mode, edit flag or size, or a snapshot load: the inspector
    // of an inspected builder shows it again (any thread).
    void refreshInspector();
    // An item of a tap kind: its element over a new tap consumer.
    void addTapElement(const std::string& key, Kind kind, const Ref<VidFXTapInput>& tap, Ref<TapElement> element);
    void addElement(const std::string& key, Kind kind, Ref<ElementBox> element, const std::string& title);
    bool addClockItem(const std::string& key, Kind kind, const Ref<ClockElement>& element);
    // False (logged, nothing kept) for an empty key or one in use.
    bool addItem(const std::string& key, Item item);
    // Every part of an item; a file element only when the builder goes (its host keeps it).
    static void tearDown(Item& item, bool keepFileElement = false);
    void clearItems(bool keepFileElements);
    // Views learn of an item made or deleted outside a rebuild (queued to the main thread).
    void postChanged();
    Ref<ButtonUIObject> makeButton(const std::string& key, int64_t type, Kind kind, bool initial);
    void markTriggered(const std::string& key, const CIValue& value, const Value* recorded = nullptr);
    // An item's value as valueForKey answers it; called with lock_ held.
    static CIValue valueOfItem(const Item& item);
    void applyRebuild(uint64_t generation, const std::vector<ItemSpec>& items);
    void createGridForSpec(const ItemSpec& spec);
    void applySnapshot(const Value& snap);

    mutable std::mutex lock_;
    std::atomic<uint64_t> changeGeneration_{0};
    std::vector<std::string> order_;
    std::map<std::string, Item> items_;
    std::map<std::string, CIValue> triggered_;
    std::map<std::string, std::string> triggeredStrings_;
    bool storeAllVals_ = false;
    std::map<std::string, std::vector<Value>> triggeredItemVals_;
    std::string uiItemDescription_;
    std::atomic<bool> inspected_{false};
    std::atomic<int32_t> lPad_{0}, tPad_{0}, rPad_{0}, bPad_{0};
    std::atomic<bool> showInspectInstructions_{false};
    bool gridMode_ = false, gridModeEditFlag_ = false;
    gfx::Size gridSize_{-1, -1};
    int32_t gridRotate_ = 0;
    bool rebuilding_ = false;         // main thread: a rebuild is making its items
    uint64_t rebuildGeneration_ = 0;  // the latest rebuild asked for
    uint64_t builtGeneration_ = 0;    // the latest one made
    Value pendingSnap_;               // loaded while a rebuild was queued
};
