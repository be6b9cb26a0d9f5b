#pragma once
// A layer's source tab: owns what the layer plays (its frame source) and hands out its frames.
// When a player maker is installed, every new layer gets its own player from it, with this
// controller as the player's delegate; a size change of the player resizes the layer.

#include <functional>
#include <mutex>
#include <string>

#include "app/render/controllers/FilePlayerDelegate.h"
#include "app/render/controllers/LayerFrameSource.h"
#include "platform/foundation/Hook.h"

class Layer;

class LayerSrcController : public Object, public FilePlayerDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<LayerSrcController> initWithLayer(const Ref<Layer>& layer);

    // Makes a layer's player, in layer mode, delegating to the controller (nullptr: none).
    static Hook<Ref<LayerFrameSource>(const Ref<LayerSrcController>&)> filePlayerMaker;

    // The layer's side of the delegate messages (the layer sits above this floor).
    void setLayerHandlers(std::function<void(gfx::Size)> resize, std::function<std::string()> name);
    void filePlayerSizeChanged(LayerFrameSource& player) override;
    // The player's file events, handed to the layer (the item as the player gives it; a user's
    // eject arrives as DidEject without one).
    enum class FileEvent { WillLoad, Loaded, WillEject, DidEject, FirstFrame };
    void setFileEventHandler(std::function<void(FileEvent, const Ref<Object>&)> handler);
    void filePlayerWillLoadFile(const Ref<Object>& item) override { fileEvent(FileEvent::WillLoad, item); }
    // A load sets which fields may be edited and the title, then tells the layer.
    void filePlayerLoadedNewFile(LayerFrameSource& player) override;
    void filePlayerWillEjectFile(const Ref<Object>& item) override { fileEvent(FileEvent::WillEject, item); }
    void filePlayerDidEjectFile(const Ref<Object>& item) override;
    void filePlayerUserEjectedFile() override;
    void filePlayerRenderingFirstFrameOfNewFile() override;
    std::string layerName() override;
    // Runs (on the calling thread) when the tab's title, fields or their values changed.
    void setPanelRefresher(std::function<void()> refresh);

    // Which of the tab's fields may be edited, set by the kind of source loaded.
    struct EditableFields {
        bool size = false, fps = false;
        bool operator==(const EditableFields&) const = default;
    };
    EditableFields editableFields() const;
    // The fields after a load of that kind of source (see sourceTypeNumber()) from `now`: sizes
    // and rate off for none, movies and taps, the rate alone for images, the sizes for web pages
    // (the rate stays), both for the composition player (which also plays text) and generators;
    // unknown kinds change nothing.
    static EditableFields editableFieldsFor(int sourceType, EditableFields now);

    // The machine-learning analysis of the playing movie: its keys, its values for now, the
    // last values received (null without a player, once deleted or for other sources).
    Value synopsisMetadataKeys();
    Value allocSynopsisDataDict();
    Value allocLastSynopsisDataDict();

    void setLayerMode(int mode) { layerMode_ = mode; }
    int layerMode() const { return layerMode_; }
    Ref<LayerFrameSource> filePlayer() const;
    void setFilePlayer(const Ref<LayerFrameSource>& source);
    // Sets it and tears the one it replaces down (what it registered with would keep it).
    void replaceFilePlayer(const Ref<LayerFrameSource>& source);

    // The render size and rate fields. Each size text is a maths expression, else its leading
    // integer, kept in [1, max texture side]; a rate text is a number, else an expression,
    // else 30, and is taken when finite in [0, max rate] (0: no rate of its own).
    void sizeFieldsUsed(const std::string& widthText, const std::string& heightText);
    bool rateFieldUsed(const std::string& text);
    // Seconds per frame (0: no rate); refused when not finite, negative or above the max rate.
    bool _setRenderInterval(double interval);

    Ref<KXFrame> allocAndRenderFrame();
    void renderUpkeep();
    void eject();
    // The player's own reset, then the rate of "defaultCanvasFPS" (0 without one).
    void resetToDefault();

    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    // "<layer> Src" while the player has an item loaded, "<layer> Source" otherwise ("???"
    // without a layer name).
    void updateControllerTabTitle();
    std::string controllerTabTitle() const;
    // "<tab title>: <item's file name without its extension>", the tab title alone without one.
    std::string controllerWindowTitle() const;
    // {"player", "RndInt" (seconds per frame, 0 for no rate), "wide", "high"}; on loading, a
    // size without both sides in [1, max texture side] or a refused interval keeps the current.
    // The player's snapshot is also read under "filePlayerSnap" (converted older projects). A
    // snapshot whose tab does not restore content (panelrestore::restoresContent) leaves all of
    // it alone.
    Value createSnapshot();
    void loadSnapshot(const Value& snap);
    // Per-file attributes go to the player unchanged (nothing without one).
    Value valueForAttributeKey(const std::string& key);
    void setValueForAttributeKey(const Value& value, const std::string& key);
    void prepareToBeDeleted() override;

protected:
    explicit LayerSrcController(const Ref<Layer>& layer) : layer_(layer) {}

private:
    void fileEvent(FileEvent event, const Ref<Object>& item);
    void refreshPanel();
    // The player's controls are described after the layer.
    void describeControls();

    WeakRef<Layer> layer_;
    int layerMode_ = 0;
    mutable std::mutex lock_;
    Ref<LayerFrameSource> source_;
    std::string layerName_;
    std::string tabTitle_;
    std::function<void(gfx::Size)> resizeLayer_;
    std::function<std::string()> nameOfLayer_;
    std::function<void(FileEvent, const Ref<Object>&)> fileEventHandler_;
    std::function<void()> panelRefresher_;
    EditableFields editable_;
};
