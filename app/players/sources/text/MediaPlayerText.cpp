/*
 * Draws the current unit of a text with the chosen style's values and hands out copies of the last
 * drawing until something changes. Loading chooses the style first, then the text, then applies
 * the remaining attributes; setters only store values and set dirty_, and the render pass does the
 * drawing. Text lives in the file element, while the style, its values and the cached drawing are
 * guarded by lock_, which is released while drawing. The style and panel objects pass snapshots to
 * and from this player, so attributes and presets work on the same values as the renderer.
 */
#include "app/players/sources/text/MediaPlayerText.h"

#include <cmath>

#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXPDFFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/players/sources/text/MediaPlayerTextStyle.h"
#include "app/players/sources/text/OffscreenViewWindow.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextRaster.h"

namespace {

constexpr const char* kStyleKey = "TXTStyleControl";

// A name that is missing or is no string comes back as "", and selectStyle then decides what to
// use.
std::string selectedName(const Value& snap) {
    const Value& name = snap["PUB"]["selectedItemName"];
    return name.isString() ? name.asString() : std::string();
}

}  // namespace

Ref<MediaPlayerText> MediaPlayerText::make() {
    Ref<MediaPlayerText> player = makeObject<MediaPlayerText>();
    player->finishInit();
    return player;
}

MediaPlayerText::MediaPlayerText() { sourceType_ = SourceType::Text; }

// The player owns both panels, so their callbacks hold it weakly; a strong reference would form a
// cycle that keeps it alive. Once the player is gone, reads give an empty dictionary and writes do
// nothing.
void MediaPlayerText::finishInit() {
    WeakRef<MediaPlayerText> weak = weakSelf<MediaPlayerText>();
    styleElement_ = SourcePanel::make(
        [weak] {
            Ref<MediaPlayerText> player = weak.lock();
            return player ? player->styleSnapshot() : Value::dictionary();
        },
        [weak](const Value& snap) {
            if (Ref<MediaPlayerText> player = weak.lock()) player->loadStyleSnapshot(snap);
        });
    panel_ = SourcePanel::make(
        [weak] {
            Ref<MediaPlayerText> player = weak.lock();
            return player ? player->styleValues() : Value::dictionary();
        },
        [weak](const Value& values) {
            if (Ref<MediaPlayerText> player = weak.lock()) player->setStyleValues(values);
        });
    fileElement_ = FileElement::make();
    setUpLocalPresets("FPQC");
}

void MediaPlayerText::prepareToBeDeleted() {
    if (objectDeleted()) return;
    fileElement_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

// ---- the model ----

std::string MediaPlayerText::fileString() const { return fileElement_->fileString().value_or(std::string()); }

// The render pass notices the new unit itself.
void MediaPlayerText::setFileString(const std::string& text) { fileElement_->setContentsFromString(text); }

std::string MediaPlayerText::selectedStyleName() const {
    std::lock_guard lock(lock_);
    return styleName_;
}

// Choosing a style replaces all the panel's values, even when the same style is chosen again.
// Anything that restores edited values must therefore call this first and setStyleValues
// afterwards.
void MediaPlayerText::selectStyle(const std::string& name) {
    const std::string chosen =
        MediaPlayerTextStyle::valuesForStyle(name).isNull() ? MediaPlayerTextStyle::styleNames().front() : name;
    std::lock_guard lock(lock_);
    styleName_ = chosen;
    values_ = MediaPlayerTextStyle::valuesForStyle(chosen);
    dirty_ = true;
}

void MediaPlayerText::loadStyleSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    selectStyle(selectedName(snap));
}

Value MediaPlayerText::styleSnapshot() const {
    std::lock_guard lock(lock_);
    // Null means that no style has been chosen yet, and createSnapshot then leaves out the text
    // entries.
    if (styleName_.empty()) return Value();
    return Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", Value(styleName_)}})}});
}

Value MediaPlayerText::styleValues() const {
    std::lock_guard lock(lock_);
    return values_;
}

void MediaPlayerText::setStyleValues(const Value& values) {
    if (deleted() || !values.isDictionary()) return;
    std::lock_guard lock(lock_);
    // Before a style is chosen, the default style's values serve as the base, so a partial
    // dictionary still gives a full look. styleName_ is not changed by this.
    const Value look =
        values_.isNull() ? MediaPlayerTextStyle::valuesForStyle(MediaPlayerTextStyle::defaultStyleName()) : values_;
    values_ = MediaPlayerTextStyle::overlaid(look, values);
    dirty_ = true;
}

// ---- loading ----

void MediaPlayerText::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    // The refusal comes before the loading flags are set, so an item of another type leaves the
    // player as it was.
    if (!item || item->type() != kxfiletype::Text) {
        KXLog("\t\terr, default- returning %s", "-[MediaPlayerText loadFile:withAttributes:]");
        return;
    }
    isLoading_ = true;
    // While this is set, setValueForAttributeKey skips the style key.
    applyingAttributes_ = true;
    sizeFilePlayer(attributes);
    std::string current;
    {
        std::lock_guard lock(lock_);
        current = styleName_;
        hasText_ = true;
    }
    // The style: the stored one, else the one chosen last (kept through ejects), else the
    // default; the panel takes its values.
    std::string style = current.empty() ? MediaPlayerTextStyle::defaultStyleName() : current;
    const Value& stored = attributes.isDictionary() ? attributes[kStyleKey] : Value();
    if (stored.isDictionary() && !stored.asDictionary().empty()) style = selectedName(stored);
    selectStyle(style);

    // The text in the attributes wins over the item's own: with "TXTString" set to "Hi" and an
    // item holding "Hello", "Hi" is shown. With neither, the text becomes empty, so nothing
    // remains from the item before.
    const Value& given = attributes.isDictionary() ? attributes["TXTString"] : Value();
    if (given.isString()) {
        setFileString(given.asString());
    } else if (auto text = std::dynamic_pointer_cast<KXTextFile>(item); text && text->stringValue()) {
        fileElement_->loadFile(text);
    } else {
        setFileString(std::string());
    }
    // This must follow selectStyle, which would otherwise overwrite the look the attributes
    // restore.
    loadAttributesFromDictionary(attributes);
    resetFilePlayerForNewItem();
    applyingAttributes_ = false;
    isLoading_ = false;
}

void MediaPlayerText::sizeFilePlayer(const Value& attributes) {
    Ref<FilePlayer> fp = filePlayer();
    if (!fp) return;
    if (attributes.isDictionary() && attributes["playerSize"].isString())
        fp->setPlayerSizeString(attributes["playerSize"].asString());
    else
        fp->setPlayerSize(fp->playerSize());
}

// The style name and values are not cleared, so the next text without a stored style uses them
// again.
void MediaPlayerText::eject() {
    if (deleted()) return;
    resetLocalPresets();
    {
        std::lock_guard lock(lock_);
        hasText_ = false;
        lastBuffer_ = nullptr;
        dirty_ = true;
    }
    // The stepper stays, with its modes; only the text goes.
    fileElement_->setContentsFromString(std::string());
}

void MediaPlayerText::setPlayerSize(gfx::Size) {
    // The render pass draws at the file player's size and notices a change itself.
}

Ref<KXFrame> MediaPlayerText::allocAndRenderFrame() {
    if (deleted() || !bufferPool_) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    const gfx::Size size = fp ? fp->playerSize() : gfx::Size{320, 240};
    // The key before the unit: a unit read after its key is never older than the key says.
    const UnitKey unit{fileElement_->textGeneration(), fileElement_->currentRange()};
    // The file element is queried outside lock_. An unchanged key skips reading the unit, and read
    // stays empty to mark that.
    bool known;
    {
        std::lock_guard lock(lock_);
        known = drawnUnit_ == unit;
    }
    std::optional<std::string> read;
    if (!known) read = fileElement_->currentString().value_or(std::string());
    Ref<KXBuffer> buffer;
    {
        std::unique_lock lock(lock_);
        // An eject clears this flag, so no frame comes out until a text item is loaded again.
        if (!hasText_) return nullptr;
        if (dirty_ || !lastBuffer_ || !(drawnSize_ == size) || (read && *read != drawnText_)) {
            // The inputs are copied and the lock released for the drawing, so style changes from
            // other threads do not wait for it.
            const Value values = values_;
            const std::string text = read ? *read : drawnText_;
            lock.unlock();
            const ui::TextRasterStyle style = MediaPlayerTextStyle::rasterStyle(values, size.height);
            Ref<ui::Image> image =
                ui::TextRaster::render(text, style, int(std::lround(size.width)), int(std::lround(size.height)));
            Ref<KXBuffer> drawn = OffscreenViewWindow::allocBufferForImage(bufferPool_, image);
            // On failure none of the drawn state is updated, so the next pass finds the same
            // reason to draw and tries again.
            if (!drawn) {
                KXLog("\t\terr: couldn't draw text at %gx%g in %s", size.width, size.height,
                      "-[MediaPlayerText allocAndRenderFrame]");
                return nullptr;
            }
            lock.lock();
            // A change made while drawing is drawn by the next pass.
            if (values == values_) dirty_ = false;
            drawnText_ = text;
            // If the text changes between reading key and unit, newer text is stored under an
            // older key. With key 7 stored and the generation now 8, the next pass reads again,
            // finds the same text and only updates the key.
            if (read) drawnUnit_ = unit;
            drawnSize_ = size;
            lastBuffer_ = drawn;
        } else if (read) {
            drawnUnit_ = unit;  // the same text under a new key
        }
        // The frame gets a copy, so the cached drawing stays in place for later passes.
        buffer = lastBuffer_->copy();
    }
    if (!buffer) return nullptr;
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(buffer);
    frame->setFbo(bufferPool_->allocFBO());
    frame->setDepth(bufferPool_->allocDepthSized(buffer->size()));
    KXBufferPool::timestampThisBuffer(buffer);
    return frame;
}

// ---- attributes and snapshot ----

// The preset list, the text, the stepper, the style, then the look (stored as a composition
// style's panel is).
std::vector<Ref<FileAttributeDescriptor>> MediaPlayerText::fileAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("kKXMediaPlayerQCLocalPresetItemAttribute", "QCUIBuilder", "uiBuilderQC");
    const std::vector<Ref<FileAttributeDescriptor>> text = textDescriptors();
    // The text entries go in after the first descriptor, so the panel's list must hold at least
    // one.
    list.insert(list.begin() + 1, text.begin(), text.end());
    return list;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerText::textDescriptors() {
    Ref<FileAttributeDescriptor> file =
        FileAttributeDescriptor::attributeWithKey("TXTFileElement", "filterHolder.fileElement", "Text String", 3, {});
    Ref<FileAttributeDescriptor> style =
        FileAttributeDescriptor::attributeWithKey(kStyleKey, "filterHolder.txtSrcElement", "Text Style", 3, {});
    return {FileAttributeDescriptor::attributeWithKey("TXTString", kFileStringKeyPath, "Text String", 2, {}, 8),
            FileAttributeDescriptor::attributeWithKey("txtFileElementGroup", "filterHolder.fileElement",
                                                      "Player Controls", 1, {file}, 0),
            FileAttributeDescriptor::attributeWithKey("txtSrcElementGroup", "filterHolder.txtSrcElement", "Text Style",
                                                      1, {style}, 0)};
}

Value MediaPlayerText::wholeTextOf(const Ref<FileElement>& file) {
    const std::optional<std::string> text = file ? file->fileString() : std::nullopt;
    return text ? Value(*text) : Value();
}

// The result speaks only about the value: a string is accepted even when there is no element to
// receive it.
bool MediaPlayerText::setWholeTextOf(const Ref<FileElement>& file, const Value& value) {
    if (!value.isString()) return false;
    // The element tells its holder, whose next render sends the first unit.
    if (file) file->setContentsFromString(value.asString());
    return true;
}

void MediaPlayerText::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (key.empty()) return;
    // A load has chosen the style already; outside a load the value changes it.
    if (applyingAttributes_ && key == kStyleKey) return;
    MediaPlayer::setValueForAttributeKey(value, key);
}

Value MediaPlayerText::valueAtKeyPath(const std::string& keyPath) {
    return keyPath == kFileStringKeyPath ? Value(fileString()) : Value();
}

// Other paths are accepted without any change; false is returned only for a value that is no
// string at the text's path.
bool MediaPlayerText::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    if (keyPath != kFileStringKeyPath) return true;
    if (!value.isString()) return false;
    setFileString(value.asString());
    return true;
}

// These paths must match the ones named in the descriptors, since the style, stepper and panel are
// found by them.
Ref<Object> MediaPlayerText::objectAtKeyPath(const std::string& keyPath) {
    if (keyPath == "filterHolder.txtSrcElement") return styleElement_;
    if (keyPath == "filterHolder.fileElement") return fileElement_;
    if (keyPath == "filterHolder.uiBuilder") return panel_;
    return nullptr;
}

Value MediaPlayerText::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    const Value style = styleSnapshot();
    if (style.isNull()) return snap;
    snap.set("uiBuilder", styleValues());
    snap.set("builtInUIItems", Value::dictionary({{"txtSrc", style}, {"txtFile", fileElement_->createSnapshot()}}));
    return snap;
}

// Order matters: the style resets the panel's values, so the saved "uiBuilder" values go on last.
// A snapshot with a style and one edited value gets the style's own values first, then the edit.
// Parts that are absent or no dictionary leave the current state alone.
void MediaPlayerText::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    MediaPlayer::loadSnapshot(snap);
    const Value& items = snap["builtInUIItems"];
    if (items["txtSrc"].isDictionary()) loadStyleSnapshot(items["txtSrc"]);
    if (items["txtFile"].isDictionary()) fileElement_->loadSnapshot(items["txtFile"]);
    if (snap["uiBuilder"].isDictionary()) setStyleValues(snap["uiBuilder"]);
}
