#pragma once
// The Vuo generator source (source type 10): runs the item's composition on a VuoCompHolder at
// the file player's render size. A composition that is a text source is hosted as one: it draws
// the current unit of the holder's file element, whose text comes from the item's "TXTString"
// attribute or is set through setFileString; the element's unit and loop modes are stored with
// the item ("TXTFileElement"). Any other composition must be an image generator.
// The holder's panel (a UI builder of the composition's published inputs) is stored with the item
// ("uiBuilderVUO", listed while the panel holds an item) and in the player's snapshot ("uiBuilder"),
// beside the holder's own ("builtInUIItems": a text source's chosen source and stepper modes).
// A text item (one with a Vuo text style, or any while composition scenes are off) is drawn by a
// text-source holder: its stored style ("TXTStyleControl") chosen in the holder's element and
// loaded once, on the main thread; the style, the text ("TXTString") and the stepper are listed
// as its attributes. A composition-scene style chosen there moves the text to the composition
// source.

#include <atomic>
#include <mutex>

#include "app/effects/vuo/VuoCompHolder.h"
#include "app/players/fileplayer/MediaPlayer.h"

class MediaPlayerVuo : public MediaPlayer {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerVuo> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    bool isLoading() const override { return textPosted_.load(); }
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    Ref<VuoCompHolder> holder() const;
    // The holder, made as an empty text source at the player size when there is none (a text
    // handed over by a Vuo text style, which the holder then loads).
    Ref<VuoCompHolder> madeTextSourceHolder();
    // The text a text source draws (nothing for other compositions).
    void setFileString(const std::string& text);

protected:
    MediaPlayerVuo();
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;
    Value valueAtKeyPath(const std::string& keyPath) override;
    bool setValueAtKeyPath(const Value& value, const std::string& keyPath) override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;

private:
    void loadText(const Ref<KXFile>& item, const Value& attributes);
    std::atomic<bool> textPosted_{false}, styleLoading_{false};
    mutable std::mutex lock_;
    Ref<VuoCompHolder> holder_;
};
