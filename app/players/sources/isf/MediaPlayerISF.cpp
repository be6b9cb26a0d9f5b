/*
 * Renders an ISF shader through a holder that is created on first need and kept in a locked value,
 * because loading and rendering both reach it. loadFile hands the holder a shader and records in
 * loaded_ whether it was accepted; allocAndRenderFrame produces nothing until then. Panel values
 * arrive as a file attribute or in a snapshot, and both ways pass through
 * panelSnapshotOfPlainValues before the panel sees them.
 */
#include "app/players/sources/isf/MediaPlayerISF.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerISF,
                          (SourceKindTraits{.type = SourceType::ISFGenerator, .itemTypes = {kxfiletype::ISFGenerator}}))

namespace {
constexpr const char* kPanelKey = "uiBuilderISF";
}

Ref<MediaPlayerISF> MediaPlayerISF::make() {
    Ref<MediaPlayerISF> player = makeObject<MediaPlayerISF>();
    player->finishInit();
    return player;
}

MediaPlayerISF::MediaPlayerISF() { sourceType_ = SourceType::ISFGenerator; }

void MediaPlayerISF::finishInit() { setUpLocalPresets("FPISF"); }

// Every layer has an ISF player; only one that gets a shader pays for a holder and its GL context.
Ref<ISFHolder> MediaPlayerISF::madeHolder() {
    holder_.setIfEmpty([this]() -> Ref<ISFHolder> {
        Ref<gl::Context> shared = RenderContext::sharedContext();
        // The 320 by 240 size is a starting value that gives way to the file player's size when
        // there is a file player. A null result is handed back as it is, and the callers check for
        // it.
        Ref<ISFHolder> holder = shared ? ISFHolder::initWithFile(std::nullopt, shared, {320, 240}) : nullptr;
        if (!holder) return nullptr;
        holder->uiBuilder()->setPads(10, 10, 10, 10);
        if (Ref<FilePlayer> fp = filePlayer()) holder->setSize(fp->playerSize());
        return holder;
    });
    return holder_.get();
}

void MediaPlayerISF::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Reads the holder instead of calling madeHolder(), so tearing down a player that never played
    // a shader does not create one.
    if (Ref<ISFHolder> holder = holder_.get()) holder->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

bool MediaPlayerISF::hasShader() const { return loaded_.load(); }

void MediaPlayerISF::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    Ref<ISFHolder> holder = madeHolder();
    if (!holder) return;
    if (item) {
        const std::string path = item->filePath();
        if (!path.empty()) {
            holder->useFile(path, true);
            loaded_ = holder->lastError().empty();
            // Comes after useFile because the panel is built from the shader's inputs: stored
            // values need the new shader's controls to land in.
            loadAttributesFromDictionary(attributes);
            if (!(attributes.isDictionary() && attributes.has("playerSize")))
                if (Ref<FilePlayer> fp = filePlayer()) fp->setPlayerSize(fp->playerSize());
        }
    } else {
        KXLog("\t\terr: isf file was nil");
    }
    resetFilePlayerForNewItem();
}

void MediaPlayerISF::eject() {
    Ref<ISFHolder> holder = holder_.get();
    if (deleted() || !holder) return;
    resetLocalPresets();
    // Cleared before the shader is dropped, so a pass that starts in between stops at hasShader().
    loaded_ = false;
    holder->useFile(std::nullopt);
}

// A size that arrives before the holder exists is dropped without harm, as madeHolder() asks the
// file player for its size.
void MediaPlayerISF::setPlayerSize(gfx::Size size) {
    Ref<ISFHolder> holder = holder_.get();
    if (deleted() || !holder) return;
    holder->setSize(size);
}

Ref<KXFrame> MediaPlayerISF::allocAndRenderFrame() {
    if (deleted() || !hasShader()) return nullptr;
    Ref<ISFHolder> holder = holder_.get();
    if (!holder) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    const gfx::Size size = fp ? fp->playerSize() : holder->size();
    Ref<KXFrame> frame = holder->allocAndRenderFrameSized(size);
    if (frame && frame->img()) KXBufferPool::timestampThisBuffer(frame->img());
    return frame;
}

// Turns {"speed": 0.5, "on": true} into {"items": {"speed": {"value": 0.5}, "on": {"value":
// true}}}. One nested dictionary or grid key marks the whole value as a snapshot already, and it
// is returned untouched, dropping what was gathered so far. An input of another type, such as a
// string, is logged and left out; a null is left out silently.
Value MediaPlayerISF::panelSnapshotOfPlainValues(const Value& values) {
    if (!values.isDictionary() || values.has("items")) return values;
    Value items = Value::dictionary();
    for (const auto& [name, v] : values.asDictionary()) {
        if (name == "KXGridMode" || name == "KXGridSize") return values;  // a panel snapshot
        if (v.isDictionary()) return values;  // element snapshots by key: the builder converts them
        if (v.isNumber() || v.isBool())
            items.set(name, Value::dictionary({{"value", v}}));
        else if (!v.isNull())
            logWrongAttributeType(name);
    }
    return Value::dictionary({{"items", std::move(items)}});
}

void MediaPlayerISF::setValueForAttributeKey(const Value& value, const std::string& key) {
    MediaPlayer::setValueForAttributeKey(key == kPanelKey ? panelSnapshotOfPlainValues(value) : value, key);
}

Ref<Object> MediaPlayerISF::objectAtKeyPath(const std::string& keyPath) {
    if (keyPath != "filterHolder.uiBuilder") return nullptr;
    // Does not create a holder; loadFile has made it by the time it loads the attributes.
    Ref<ISFHolder> holder = holder_.get();
    return holder ? holder->uiBuilder() : nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerISF::fileAttributes() {
    return SourcePanel::descriptors("isfLclPrestAttrib", "ISFUIBuilder", kPanelKey);
}

Value MediaPlayerISF::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    if (Ref<ISFHolder> holder = holder_.get())
        if (Value panel = holder->uiBuilder()->createSnapshot(); !panel.isNull())
            snap.set("uiBuilder", std::move(panel));
    return snap;
}

void MediaPlayerISF::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    const Value panel = panelSnapshotOfPlainValues(snap["uiBuilder"]);
    // A stored panel means a shader was played: its holder is made for it.
    Ref<ISFHolder> holder = panel.isDictionary() ? madeHolder() : holder_.get();
    MediaPlayer::loadSnapshot(snap);
    if (!holder) return;
    // Restored after the base class has loaded its part. A snapshot without a panel leaves the
    // current panel values alone.
    if (panel.isDictionary()) holder->uiBuilder()->loadSnapshot(panel);
}
