#pragma once
// The composition source (source type 2): plays a composition-scene item on a QCCompHolder
// made with the first item that needs one and kept for its life (a generator, holder type 0); a
// text item whose stored style ("TXTStyleControl"), or without one the default ("FileDefaultTextStyle"), is a
// composition-scene text source through that style (holder type 3: the holder's text-style
// element, its text in the holder's file element), other text items through the text road it
// inherits (the native text styles); and a still image whose stored image style is a
// composition-scene one (the file player sends it here) through that style (holder type 4: the
// image source's picture is handed to the style's image input at every render). A choice in the
// holder's style element loads that style. The holder's panel (one item per published input) is
// the source panel, stored with the item ("uiBuilderQC", listed while the panel holds an item)
// and in the player's snapshot ("uiBuilder"), beside the holder's own ("builtInUIItems": the
// style elements). Nothing renders a composition on this platform: a composition's frame is
// transparent, of the file player's render size.

#include <atomic>

#include "app/effects/qc/QCCompHolder.h"
#include "app/players/sources/text/MediaPlayerText.h"
#include "platform/foundation/LockedValue.h"

class MediaPlayerQC : public MediaPlayerText {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerQC> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    // A style load posted to the main thread counts as loading until it has run.
    bool isLoading() const override {
        return compositionLoading_.load() || stylePosted_.load() || MediaPlayerText::isLoading();
    }
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    void setLayerMode(bool flag) override;
    void setUIItemDescription(const std::string& description) override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    // Whether a text item with these attributes goes through a composition-scene style.
    static bool textGoesThroughAStyle(const Value& attributes);

    // Made with the first composition or style played; nullptr before, or when no GL context
    // could be had for it (compositions are then not played).
    Ref<QCCompHolder> filterHolder() const { return holder_.get(); }
    // A composition is loaded (not a text, not nothing).
    bool playsComposition() const { return composition_.load(); }

protected:
    MediaPlayerQC();
    void finishInit();
    Value valueAtKeyPath(const std::string& keyPath) override;
    bool setValueAtKeyPath(const Value& value, const std::string& keyPath) override;
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    // A text (type 3) or still-image (type 4) item through the holder's chosen style, on the
    // main thread only (it builds the style's elements and panel): from another thread the load
    // is posted there, dropped when another load or an eject comes first.
    void loadThroughStyle(const Ref<KXFile>& item, const Value& attributes, bool text);
    void postStyleLoad(const Ref<KXFile>& item, const Value& attributes, bool text);

    Ref<QCCompHolder> madeHolder();

    LockedValue<Ref<QCCompHolder>> holder_;  // read by the render thread
    std::atomic<bool> styleLoading_{false};  // a style load applies its attributes
    std::atomic<bool> composition_{false};
    std::atomic<bool> compositionLoading_{false};
    std::atomic<bool> stylePosted_{false};
    // A posted load runs only while no load or eject came after it (posts_), a posted unload
    // only while no load came after it (loads_).
    std::atomic<uint64_t> posts_{0}, loads_{0};
    LockedValue<Value> postedSnapshot_;  // a snapshot for the posted load, applied after it
};
