#pragma once
// The base of the source players a file player switches between. Each player turns the loaded
// library item into one frame per render pass; the file player calls the operations below under
// its render lock (loads on its loader thread, frames and upkeep on the render thread). The base
// also answers the per-file attributes from the descriptors a subclass lists: type 0 forwards to
// the supplier at the key path, type 1 groups, type 2 is a value at the key path, type 3 the
// snapshot of the object at the key path. Values whose type does not fit their key are skipped
// with a log line.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/library/items/FileAttributeDescriptor.h"
#include "app/library/items/KXFile.h"
#include "app/players/fileplayer/SourceType.h"
#include "kits/glkit/KXFrame.h"
#include "kits/glkit/KXGLKitBufferPool.h"

class RenderContext;
class FilePlayer;
class LocalPresetUIObject;
class UIBuilder;
namespace ui {
class View;
}

// A source's own strip in the layer's source tab; refresh() shows the source's state.
class SourceStripView {
public:
    // The widest a strip is shown whole: the tab's room beside a vertical scroller.
    static constexpr double kMaxWidth = 296;
    virtual ~SourceStripView() = default;
    virtual void refresh() = 0;
};

class MediaPlayer : public Object, public KXSnapshotProtocol, public FileAttributeOwner {
    friend struct ::ObjectFactory;
    friend class FilePlayer;

public:
    void prepareToBeDeleted() override;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    void loadFile(const Ref<KXFile>& item);
    // item: a media item (a clip is resolved by the file player); attributes: a copy of the
    // triggered item's attributes, or null.
    virtual void loadFile(const Ref<KXFile>& item, const Value& attributes);
    virtual void eject();
    virtual void resetToDefault() {}
    virtual bool isLoading() const { return false; }
    virtual void setPlayerSize(gfx::Size size);
    virtual Ref<KXFrame> allocAndRenderFrame();
    virtual void renderUpkeep() {}

    // FileAttributeOwner
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    Value valueForAttributeKey(const std::string& key) override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    void loadAttributesFromDictionary(const Value& dict);
    // The control object of the listed editor group with that key (an editor shows its model);
    // nullptr for none.
    Ref<Object> objectForAttributeGroup(const std::string& groupKey);
    // The source's panel (its holder's UI builder, at "filterHolder.uiBuilder"); nullptr for none.
    Ref<UIBuilder> sourcePanel();
    // The panel's local preset list (the strip of the source's panel, at "localPresetItem");
    // nullptr for a source without one or once deleted.
    Ref<LocalPresetUIObject> localPresetItem() const;
    // The source's strip for the source tab (a view that is a SourceStripView), or nullptr for
    // none. Main thread.
    virtual Ref<ui::View> makeStripView() { return nullptr; }

    virtual double duration() { return -1; }
    virtual double currentTime() { return 0; }
    virtual double timeRemaining() { return 0; }
    // The play position in 0 ... 1 as the layer's time effects read it (0 for sources without one).
    virtual double normalizedAdjustedCurrentTime() { return 0; }
    // The rate a source plays at by itself; nullopt when the file player's render rate paces it.
    virtual std::optional<double> ownFPS() const { return std::nullopt; }
    // The machine-learning analysis of what plays: its keys, its values for now, the last values
    // received (null for sources without one).
    virtual Value synopsisMetadataKeys() { return Value(); }
    virtual Value allocSynopsisDataDict() { return Value(); }
    virtual Value allocLastSynopsisDataDict() { return Value(); }

    SourceType sourceType() const { return sourceType_; }
    virtual void setUIItemDescription(const std::string& description);
    std::string uiItemDescription() const;
    Ref<FilePlayer> filePlayer() const { return filePlayer_.lock(); }
    bool layerMode() const { return layerMode_.load(); }
    virtual void setLayerMode(bool flag) { layerMode_ = flag; }
    bool deleted() const { return objectDeleted(); }

    // The largest texture side the GL makes (16384 without GL).
    static int maxTextureSide();

protected:
    MediaPlayer();

    // Key-value access of the attributes. A type-2 write answers false when the value's type
    // does not fit the key path (the base then logs and skips it).
    virtual Value valueAtKeyPath(const std::string& keyPath);
    virtual bool setValueAtKeyPath(const Value& value, const std::string& keyPath);
    // The object at a key path for types 0, 1 and 3 (a supplier or a snapshot owner).
    virtual Ref<Object> objectAtKeyPath(const std::string& keyPath);

    void logOverride(const char* method) const;
    // The line for an attribute value skipped because its type does not fit the key.
    static void logWrongAttributeType(const std::string& key);
    // Sets each non-null value of a dictionary under its key.
    static void loadAttributes(FileAttributeOwner& owner, const Value& dict);
    // The unit clean aperture and the first-frame flag, as every load leaves them.
    void resetFilePlayerForNewItem();
    // Gives the source a local preset list, its presets typed `type`, whose target under
    // "uiBuilder" is the snapshot owner at panelKeyPath as it is when a preset is stored or
    // recalled (a source may make its panel again per item). The base then keeps the list in the
    // snapshot ("lclPrsts", left out in its default state), restores it (reset without output
    // when absent), passes it the item description and tears it down with the source.
    void setUpLocalPresets(const std::string& type, const std::string& panelKeyPath = "filterHolder.uiBuilder");
    // A source's eject: the list back to its default state.
    void resetLocalPresets();

    Ref<RenderContext> canvas_;
    Ref<KXGLKitBufferPool> bufferPool_;
    WeakRef<FilePlayer> filePlayer_;
    SourceType sourceType_ = SourceType::None;
    std::atomic<bool> layerMode_{false};

private:
    // objectAtKeyPath, with the base's own "localPresetItem".
    Ref<Object> resolveKeyPath(const std::string& keyPath);
    Value readAttribute(const Ref<FileAttributeDescriptor>& desc, const std::string& key);
    void writeAttribute(const Ref<FileAttributeDescriptor>& desc, const Value& value, const std::string& key);

    // Set by the file player that makes this source, before the source is used.
    std::function<void()> resetFilePlayer_;
    Ref<LocalPresetUIObject> localPresetItem_;
    Ref<Object> presetLink_;
    std::mutex valueLock_;
    mutable std::mutex uiItemDescriptionLock_;
    std::string uiItemDescription_;
};
