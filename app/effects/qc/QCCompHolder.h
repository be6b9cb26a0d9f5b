#pragma once
// Hosts one composition-scene file on a QCGLScene for a layer source (type 0), an effect (1), a
// composition mode (2), a text source (3), an image source (4) or a control plug-in (5): every
// published input becomes an item of its keyed panel by port class (numbers sliders over their
// range, an X and a Y number of one base a position, booleans toggles, indexes pop-ups of their
// labels, strings text items, colours colour elements, images tap inputs, structures by their
// key's convention), titled with the port's name, and the panel's changes reach the composition
// once per render. With a published node address the outputs are nodes below it (numbers,
// booleans and indexes numbers, strings strings, colours colours with R, G, B and A) and image
// outputs video taps named "<address>-<key>".
//
// Nothing renders a composition on this platform (the scene logs so once per composition): an
// effect passes its frame on unchanged, a source renders a transparent frame of its size, and
// outputs keep the defaults the composition gives them.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/core/CompositionOutputs.h"
#include "app/effects/core/CompositionSourceElements.h"
#include "app/effects/core/VidFXTapOutput.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "kits/glkit/KXFrame.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

namespace gl {
class Context;
}

class VuoCompHolder;

class QCCompHolder : public Object, public FileElementDelegate {
    friend struct ::ObjectFactory;

public:
    enum Type : int64_t {
        kSource = 0,
        kEffect = 1,
        kCompositionMode = 2,
        kTextSource = 3,
        kImageSource = 4,
        kPlugin = 5,
    };

    // The entries all pop-ups of one panel hold; a pop-up past them is left out (logged once a build).
    static constexpr size_t kMaxPanelMenuTitles = 16384;

    // "qcPassAllVals": every panel keeps all values of its sliders, buttons and grids.
    static bool passAllVals();
    // Makes a text (text true) or image source's element that picks its style composition; `used`
    // runs at each choice, on the choosing thread (installed by the shell). Its default is the
    // composition-scene source "FileDefaultTextStyle" or "FileDefaultImageStyle" names, else the
    // first composition-scene one.
    static Hook<CompositionStyleElementParts(bool text, std::function<void()> used)> sourceElementMaker;
    // Told after a style change of a holder outside layer mode (an inspected item): the file
    // inspector's attribute views are rebuilt.
    static Hook<void()> fileAttributesChanged;

    // nullptr (logged) without a context, below 1 x 1 or without a scene.
    static Ref<QCCompHolder> initWithFile(const std::optional<std::string>& path, int64_t type,
                                          const Ref<gl::Context>& context, gfx::Size size);

    void useFile(const std::optional<std::string>& path, bool resetTimer = true);
    // The same file again, keeping the values of the items whose keys remain.
    void reload();
    // Resizes the renders and sends every item's value again.
    void setSize(gfx::Size size);
    void populateUIBuilder();

    // Passes the panel's changes since the last render to the composition.
    void popUIItemsToFilter();
    // A source's frame: transparent, of the given size; nullptr once deleted or without a pool.
    Ref<KXFrame> allocAndRenderFrameSized(gfx::Size size);
    // An effect's pass: the frame is the composition's input and leaves unchanged.
    void applyFilterToFrame(KXFrame* frame);
    // A picture for an image input at the next render (an image source's picture, its
    // imgSrcFile input); the render takes it, and it stays the input's last picture until
    // another is handed in. Nothing for an empty key or once deleted.
    void setBufferForInputKey(const Ref<KXBuffer>& buffer, const std::string& key);
    // The picture the last render took for an input (nullptr: none).
    Ref<KXBuffer> renderedBufferForInputKey(const std::string& key) const;

    const Ref<UIBuilder>& uiBuilder() const { return uiBuilder_; }
    const Ref<QCGLScene>& scene() const { return scene_; }
    int64_t type() const { return type_.load(); }
    void setType(int64_t type) { type_.store(type); }
    bool deleted() const { return deleted_.load(); }
    bool layerMode() const { return layerMode_.load(); }
    void setLayerMode(bool flag) { layerMode_.store(flag); }
    bool hasFXFilePathInput() const { return hasFXFilePathInput_.load(); }
    void setUIItemDescription(const std::string& description);

    // The input keys that take a use's images and values (nullopt: the composition has none).
    struct PortNames {
        std::optional<std::string> fxInputImage, compModeForeground, compModeBackground, compModeOpacity, imgSrcFile,
            txtSrcFile;
    };
    PortNames portNames() const;

    std::optional<std::string> publishedNodeAddress() const;
    // A new address moves the outputs' nodes and renames the taps; nullopt removes them.
    void setPublishedNodeAddress(const std::optional<std::string>& address);
    void populatePublishedNodes();
    // The published node of an output key; nullptr when not published.
    Ref<OSCNode> publishedNodeForKey(const std::string& key) const;
    Ref<VidFXTapOutput> publishedTapForKey(const std::string& key) const;

    // A text source's text-file element ("Text Input"; the panel keys and titles it after the
    // composition's text-file input), made once and kept; its current unit is sent with the next
    // render.
    Ref<FileElement> fileElement() const { return textElements_.fileElement(); }
    Ref<FileElement> createTXTFileElement();
    void fileElementUsed(FileElement* element) override;
    // The elements picking a text source's ("TXTStyleControl", "Text Source Composition") and an
    // image source's ("IMGStyleControl", "Image Source Composition") style, made once and kept,
    // showing the default style (placed on the panel in layer mode; outside it the owner shows
    // them); nullptr without a maker or once deleted.
    Ref<ElementBox> createTXTSrcElement();
    Ref<ElementBox> createIMGSrcElement();
    Ref<ElementBox> txtSrcElement() const { return textElements_.element(); }
    Ref<ElementBox> imgSrcElement() const { return imageElements_.element(); }
    // Selects the default style without output (the element made when missing).
    void loadDefaultTXTSrc();
    void loadDefaultIMGSrc();
    // A choice of a composition-scene style, for a holder of that type with a file player, loads
    // its composition on the main thread with the style's stored values and then the panel's
    // (a text keeps its text); other styles change nothing.
    void txtSrcElementUsed();
    void imgSrcElementUsed();
    // The file player that owns the holder (weak); while it has none (its player let it go) a
    // choice loads nothing, nor does one still to load on the main thread.
    void setFilePlayer(const Ref<Object>& player);
    Ref<Object> filePlayer() const;
    // An image source's choice of the entry without a style ("<Direct Playback>") hands the
    // picture back to the owner's own image source: set by the owner, run on the choosing thread.
    void setDirectPlayback(std::function<void()> handler) { directPlayback_.set(std::move(handler)); }
    // A text source's choice of a Vuo style hands the text to the owner's Vuo source: set by the
    // owner, run on the choosing thread with the scene's size, it switches the owner to that
    // source at that size and answers its host (nullptr: none), which then loads the style with
    // the stored values, the panel's and the text.
    using VuoTextSourceHandler = std::function<Ref<VuoCompHolder>(gfx::Size size)>;
    void setVuoTextSource(VuoTextSourceHandler handler) { vuoTextSource_.set(std::move(handler)); }
    // A text source's own state ("txtSrc" and "txtFile") or an image source's ("imgSrc"), each
    // while its element exists; null for other holders or when none gives one. The panel's
    // values are not in it (the owner stores the panel).
    Value createSnapshot();
    // Restores those elements (a style choice loads that composition); nothing for other
    // holders, a value that is no dictionary or an empty one.
    void loadSnapshot(const Value& snap);

    void prepareToBeDeleted() override;
    ~QCCompHolder() override;

protected:
    QCCompHolder() = default;

private:
    // The style kinds a source element offers (the asset library's types).
    static constexpr int64_t kCompositionSceneStyleType = 2;
    static constexpr int64_t kVuoStyleType = 13;

    void styleElementUsed(bool text);
    void vuoTextStyleChosen(const CompositionStyleChoice& chosen, const Value& panel,
                            const std::optional<std::string>& shown);
    // The outputs' values as messages to their nodes (dispatched by the caller, unlocked).
    std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>> collectOutputMessages();

    std::atomic<bool> deleted_{false};
    std::atomic<int64_t> type_{kSource};
    std::atomic<bool> layerMode_{false};
    std::atomic<bool> hasFXFilePathInput_{false};
    std::atomic<bool> loggedNoInput_{false};  // an effect's frame without its image input, once
    Ref<UIBuilder> uiBuilder_;
    Ref<QCGLScene> scene_;
    std::mutex renderLock_;  // a whole render, a file change
    CompositionSourceElements textElements_, imageElements_;
    mutable std::mutex filePlayerLock_;
    WeakRef<Object> filePlayer_;
    LockedValue<std::function<void()>> directPlayback_;
    LockedValue<VuoTextSourceHandler> vuoTextSource_;

    mutable std::mutex portNamesLock_;
    PortNames portNames_;
    // Position items made of an X and a Y number input: item key to the two input keys.
    std::map<std::string, std::pair<std::string, std::string>> pointPairs_;  // portNamesLock_

    CompositionOutputs outputs_;  // the address and what is published below it
    mutable std::mutex buffersLock_;
    std::map<std::string, Ref<KXBuffer>> passedBuffers_;    // handed in for the next render
    std::map<std::string, Ref<KXBuffer>> renderedBuffers_;  // what the last renders took
};
