#pragma once
// Hosts one Vuo composition on a VuoGLScene for a generator source (type 0), an effect
// (type 1), a text source (type 3: a generator that draws the current unit of a text, stepped
// in the panel's first item, the holder's file element "Text Input") or a
// plug-in (type 4): a keyed parameter panel built from the composition's published inputs that
// want a control, the panel's changes passed into the composition once per render, and the
// render of a frame. A composition without the protocol the type needs is refused with an alert
// and leaves the panel empty.
//
// Text inputs are string items, and those named for a font menu the fonts' pop-up (sending the
// chosen font's name); a filter's layer-file-path input gets
// none. A tree input gets an address-space node element and a list-of-reals input an audio
// spectrum element; each render passes the values below the chosen node and the latest 16 band
// levels. Inputs named for a clock's tempo or measure position follow the clock picked in their
// element (MeasurePosElement, BPMElement).
// Point inputs with a suggested range are shown normalised per axis (0 on an axis without a
// range) and sent in the range's units; without a range they are pixels.
//
// With a published node address, the outputs are published below it: numbers, booleans,
// colours, points and texts as nodes; after each generator render the outputs whose value
// changed are sent to them, once each, after the render's locks are released. Output names
// that cannot be an OSC node name (a "/" or a pattern character) are not published. Image
// outputs become video taps named "<address without its slash>-<port>".

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/core/CompositionOutputs.h"
#include "app/effects/core/CompositionSourceElements.h"
#include "app/effects/core/VidFXTapOutput.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/clocks/ClockElements.h"
#include "app/elements/file/FileElement.h"
#include "kits/glkit/KXFrame.h"
#include "kits/vuokit/VuoGLScene.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

class VuoCompHolder : public Object, public FileElementDelegate {
    friend struct ::ObjectFactory;

public:
    enum Type : int64_t { kGenerator = 0, kFilter = 1, kTextSource = 3, kPlugin = 4 };

    // The source chosen in a text-source element, and the element as the asset library makes
    // it (its default the source "FileDefaultVuoTextStyle" names, else the first Vuo one).
    using TextStyleChoice = CompositionStyleChoice;
    using TXTSrcElementParts = CompositionStyleElementParts;
    // Makes the text-source element; `used` runs at each choice, on the choosing thread
    // (installed by the shell).
    static Hook<TXTSrcElementParts(std::function<void()> used)> txtSrcElementMaker;
    // Whether compositions loaded from now on run in a separate process: "VuoInNewProcess"
    // (true when absent) until set.
    static bool inNewProcess();
    static void setInNewProcess(bool flag);

    // nullptr (logged) below 1 x 1 or without a scene.
    static Ref<VuoCompHolder> initWithFile(const std::optional<std::string>& path, int64_t type, gfx::Size size);

    // False when the composition was refused.
    bool useFile(const std::optional<std::string>& path);
    void reload();
    void populateUIBuilder();
    void setSize(gfx::Size size);
    Ref<KXFrame> allocAndRenderFrameSized(gfx::Size size);
    void applyFilterToFrame(KXFrame* frame);
    void popUIItemsToFilter();

    bool readyToRender() const;
    bool uiBuilderReady();
    Ref<VuoGLScene> scene();
    int64_t type() const { return type_.load(); }
    void setType(int64_t type) { type_.store(type); }
    const Ref<UIBuilder>& uiBuilder() const { return uiBuilder_; }
    bool wants2DTex() const { return true; }
    bool wantsIOSurface() const { return false; }
    void setUIItemDescription(const std::string& description);

    // Text inputs: keys in the composition's order, their strings; setting one sends it with
    // the next render. False for a key that is no text input.
    std::vector<std::string> textInputKeys() const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    bool setStringForKey(const std::string& s, const std::string& key);
    bool hasFXFilePathInput() const { return hasFXFilePathInput_.load(); }
    // Clock-following inputs by key.
    std::vector<Ref<ClockElement>> clockElements() const;
    Ref<ClockElement> clockElementForKey(const std::string& key) const;
    // The text-file element of a text source (nullptr for other holders and before a panel).
    // Each load drops it; the next panel build makes a new one, keyed and titled by the
    // composition's text-file input.
    Ref<FileElement> fileElement() const;
    // Makes the file element when missing (not once deleted), titled "Text Input".
    Ref<FileElement> createTXTFileElement();
    // The element's current unit is sent with the next render (the holder's own element only).
    void fileElementUsed(FileElement* element) override;
    // A text source's element picking its composition among the library's text sources, keyed
    // "TXTStyleControl" and titled "Text Source Composition", placed before the file element in
    // layer mode (outside it the owner shows it); nullptr without a maker or once deleted. Made once, kept across loads, showing the default
    // source.
    Ref<ElementBox> createTXTSrcElement();
    Ref<ElementBox> txtSrcElement() const;
    // Shows the source of that title in the text-source element (made when missing) without
    // loading it.
    void selectTXTSrcQuietly(const std::string& title);
    // The element's choice: with a file player, a Vuo text source is loaded (on the main thread)
    // with its stored panel values, then the panel's values and the text it had; a choice that
    // is missing takes the default source. A composition-scene source goes to the owner's
    // handler with the element's snapshot (it moves the text to the composition source); without
    // one it is logged.
    void txtSrcElementUsed();
    using CompositionSceneTextSourceHandler = std::function<void(const Value& styleSnapshot)>;
    void setCompositionSceneTextSource(CompositionSceneTextSourceHandler handler) {
        compositionSceneTextSource_.set(std::move(handler));
    }
    // Makes the text-source element when missing and shows its default source, without loading it.
    void loadDefaultTXTSrc();
    // A text source's own state: the text-source element's snapshot under "txtSrc" and the file
    // element's under "txtFile", each while the element exists; null for other holders or when
    // neither gives one. The panel's values are not in it (the owner stores the panel).
    Value createSnapshot();
    // A text source restores the text-source element first (its choice loads that composition,
    // on the main thread), then the file element's modes into the element that load made.
    // Nothing for other holders, a value that is no dictionary or an empty one.
    void loadSnapshot(const Value& snap);
    // The file player that owns the holder (weak); without one a choice loads nothing.
    void setFilePlayer(const Ref<Object>& player);
    Ref<Object> filePlayer() const;
    // Whether the holder plays on a layer (read by the next panel build).
    void setLayerMode(bool flag) { layerMode_.store(flag); }
    bool layerMode() const { return layerMode_.load(); }

    std::optional<std::string> publishedNodeAddress() const;
    // A new address moves the published subtree and renames the image outputs' taps; the first
    // one publishes, nullopt removes. The main image output's tap shows each rendered frame.
    void setPublishedNodeAddress(const std::optional<std::string>& address);
    void populatePublishedNodes();

    void prepareToBeDeleted() override;
    ~VuoCompHolder() override;

protected:
    VuoCompHolder() = default;

private:
    void _popUIItemsToFilter();  // renderLock_ held
    // renderLock_ held: the messages for the outputs that changed, to dispatch after it.
    std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>> collectOutputMessages(
        const std::vector<std::string>& changed);
    void stepTextFile(const std::vector<std::string>& changed, const std::vector<std::string>& events);
    void clearTextItems();

    std::atomic<bool> deleted_{false};
    std::atomic<int64_t> type_{kFilter};
    std::atomic<bool> layerMode_{false};
    Ref<UIBuilder> uiBuilder_;
    Ref<VuoGLScene> scene_;
    std::mutex renderLock_;
    bool uiBuilderReady_ = false;
    std::mutex portsLock_;
    std::map<std::string, Ref<KXVuoCompositionPort>> portsByKey_;
    std::atomic<bool> hasFXFilePathInput_{false};

    mutable std::mutex textLock_;  // the text items and the file element's mark
    std::vector<std::string> textOrder_;
    std::map<std::string, std::string> textValues_;
    std::map<std::string, std::string> textTriggered_;
    CompositionSourceElements elements_;  // the file element and the text-source element
    WeakRef<Object> filePlayer_;
    LockedValue<CompositionSceneTextSourceHandler> compositionSceneTextSource_;
    bool txtFileTriggered_ = false;
    double lastPrevState_ = 0, lastNextState_ = 0;  // renderLock_

    CompositionOutputs outputs_;  // the address and what is published below it
};
