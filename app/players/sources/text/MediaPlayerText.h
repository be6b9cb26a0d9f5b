#pragma once
// The text road of the composition source (MediaPlayerQC, source type 2; composition styles do
// not run on this platform, so a text is drawn natively): shows a text item, or the text its
// attributes hold under "TXTString", drawn in one of the text styles (MediaPlayerTextStyle) at
// the file player's render size. The text sits in a file element (the stepper, "TXTFileElement"), and what is
// drawn is its current unit, so "prev" and "next" step a character, word, sentence or line at
// a time. The chosen style is the text-style element's snapshot ({"PUB": {"selectedItemName":
// name}}, attribute "TXTStyleControl"); the style's look is the panel ("uiBuilderQC"), which
// every style choice resets to the style's own values and the local preset list stores.
//
// Loads run on the calling thread (the file player's loader thread) and never wait for the
// main thread; the text is drawn on the render thread when the unit, look or size changed, and
// the last drawing is handed out again otherwise. Other item types are not played.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/elements/file/FileElement.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "platform/bufferpool/KXBuffer.h"

class MediaPlayerText : public MediaPlayer {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerText> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    bool isLoading() const override { return isLoading_.load(); }
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    // A text's own entries, as every player of texts lists them: the plain "TXTString" (the whole
    // text, at kFileStringKeyPath), the stepper ("TXTFileElement") and the style ("TXTStyleControl").
    static std::vector<Ref<FileAttributeDescriptor>> textDescriptors();
    static constexpr const char* kFileStringKeyPath = "filterHolder.fileElement.fileString";
    // The whole text of a composition's file element at that key path (null without one), and
    // its replacement (false for a value that is no string).
    static Value wholeTextOf(const Ref<FileElement>& file);
    static bool setWholeTextOf(const Ref<FileElement>& file, const Value& value);
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The whole text of the file element, and what replaces it (any thread).
    std::string fileString() const;
    void setFileString(const std::string& text);
    // The stepper: made with the player and kept for its life.
    const Ref<FileElement>& fileElement() const { return fileElement_; }
    // The chosen style ("" before the first text item; kept through ejects).
    std::string selectedStyleName() const;
    // Chooses a style by its element snapshot; an unknown name chooses the first style. The
    // panel takes the style's values.
    void loadStyleSnapshot(const Value& snap);
    Value styleSnapshot() const;
    Value styleValues() const;
    // Values of the right type replace the panel's; the rest keep theirs.
    void setStyleValues(const Value& values);

protected:
    MediaPlayerText();
    void finishInit();
    // The file player takes the attributes' "playerSize", else its own size again.
    void sizeFilePlayer(const Value& attributes);
    Value valueAtKeyPath(const std::string& keyPath) override;
    bool setValueAtKeyPath(const Value& value, const std::string& keyPath) override;
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    void selectStyle(const std::string& name);

    mutable std::mutex lock_;  // guards everything below
    bool hasText_ = false;     // a text item was loaded since the last eject
    std::string styleName_;
    Value values_;
    bool dirty_ = true;  // the look changed since the last drawing
    // What the drawn text was read under: the text's generation and the unit's range. The
    // unit is read again only when they change.
    struct UnitKey {
        uint64_t generation = 0;
        strings::Range range;
        bool operator==(const UnitKey&) const = default;
    };
    std::optional<UnitKey> drawnUnit_;
    std::string drawnText_;
    gfx::Size drawnSize_;
    Ref<KXBuffer> lastBuffer_;

    std::atomic<bool> isLoading_{false};
    std::atomic<bool> applyingAttributes_{false};
    Ref<Object> styleElement_;  // the style element as a snapshot owner
    Ref<Object> panel_;         // the look as a snapshot owner
    Ref<FileElement> fileElement_;
};
