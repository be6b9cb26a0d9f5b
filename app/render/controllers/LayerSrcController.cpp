/*
 * Stands between a layer and the frame source it plays. Requests for frames, upkeep, ejecting,
 * snapshots and attributes go down to the current source, while its size changes and file events
 * go up through handlers the layer installs. One mutex guards the source, the names, the handlers
 * and the editable flags; methods copy what they need under it and call out after releasing it, so
 * a callback can enter the controller again. Frame, synopsis, attribute and field requests answer
 * null, false or nothing once the object is deleted.
 */
#include "app/render/controllers/LayerSrcController.h"

#include <cmath>

#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/controllers/PanelRestore.h"
#include "app/render/services/CanvasDefaults.h"
#include "platform/foundation/UserDefaults.h"

Hook<Ref<LayerFrameSource>(const Ref<LayerSrcController>&)> LayerSrcController::filePlayerMaker(
    "LayerSrcController::filePlayerMaker", nullptr);

Ref<LayerSrcController> LayerSrcController::initWithLayer(const Ref<Layer>& layer) {
    Ref<LayerSrcController> controller = makeObject<LayerSrcController>(layer);
    // The maker runs here and not in the constructor because it takes a Ref to the finished
    // controller. A null player is accepted and leaves the controller without a source.
    if (Ref<LayerFrameSource> player = filePlayerMaker(controller)) controller->setFilePlayer(player);
    return controller;
}

void LayerSrcController::setLayerHandlers(std::function<void(gfx::Size)> resize, std::function<std::string()> name) {
    std::lock_guard lock(lock_);
    resizeLayer_ = std::move(resize);
    nameOfLayer_ = std::move(name);
}

void LayerSrcController::filePlayerSizeChanged(LayerFrameSource& player) {
    const gfx::Size size = player.playerSize();
    std::function<void(gfx::Size)> resize;
    {
        std::lock_guard lock(lock_);
        resize = resizeLayer_;
    }
    // lock_ must be free here: the layer's handler sets the layer size, which comes back to
    // filePlayer() and takes the same non-recursive mutex. A size with a side under 1, such as 0 x
    // 0, does not reach the layer, but the panel is still refreshed.
    if (resize && size.width >= 1 && size.height >= 1) resize(size);
    if (!objectDeleted()) refreshPanel();
}

// Asks the layer for its name now, whereas layerName_ holds the name last pushed by
// updateUIItemDescriptionsWithLayerName. Empty without a handler.
std::string LayerSrcController::layerName() {
    std::function<std::string()> name;
    {
        std::lock_guard lock(lock_);
        name = nameOfLayer_;
    }
    return name ? name() : std::string();
}

// Hands out a counted reference, so a caller's source stays alive through its call even when
// another thread replaces it meanwhile.
Ref<LayerFrameSource> LayerSrcController::filePlayer() const {
    std::lock_guard lock(lock_);
    return source_;
}

void LayerSrcController::replaceFilePlayer(const Ref<LayerFrameSource>& source) {
    Ref<LayerFrameSource> old = filePlayer();
    // Without this test, setting the source already in place would tear down the very one still in
    // use.
    if (old == source) return;
    setFilePlayer(source);
    // Torn down after the swap, so a render starting now already gets the new source.
    if (auto player = std::dynamic_pointer_cast<Object>(old)) player->prepareToBeDeleted();
}

void LayerSrcController::setFilePlayer(const Ref<LayerFrameSource>& source) {
    Ref<LayerFrameSource> old;
    {
        std::lock_guard lock(lock_);
        // Moved into a local that outlives the locked block: if this was the last reference, the
        // old source is destroyed with lock_ released. describeControls() takes lock_ itself and
        // so also has to wait for the block to end.
        old = std::move(source_);
        source_ = source;
    }
    describeControls();
}

Ref<KXFrame> LayerSrcController::allocAndRenderFrame() {
    if (objectDeleted()) return nullptr;
    Ref<LayerFrameSource> source = filePlayer();
    return source ? source->allocAndRenderFrame() : nullptr;
}

void LayerSrcController::renderUpkeep() {
    if (Ref<LayerFrameSource> source = filePlayer()) source->renderUpkeep();
}

void LayerSrcController::eject() {
    if (Ref<LayerFrameSource> source = filePlayer()) source->eject();
}

void LayerSrcController::resetToDefault() {
    Ref<LayerFrameSource> source = filePlayer();
    if (!source) return;
    source->resetToDefault();
    // A stored rate that is no usable one counts as missing.
    const double fps = UserDefaults::standard().doubleForKey("defaultCanvasFPS");
    // Set after the source's own reset, so that the reset cannot overwrite it.
    source->setPlayerFPS(CanvasDefaults::validRate(fps) ? fps : 0);
}

// Keeps the name as well as applying it, because setFilePlayer describes a later source from the
// stored copy.
void LayerSrcController::updateUIItemDescriptionsWithLayerName(const std::string& name) {
    {
        std::lock_guard lock(lock_);
        layerName_ = name;
    }
    describeControls();
}

void LayerSrcController::describeControls() {
    std::string name;
    {
        std::lock_guard lock(lock_);
        name = layerName_;
    }
    Ref<LayerFrameSource> source = filePlayer();
    // A layer "Sky" gives "Layer 'Sky' Src Controls". Until a name has been pushed the source
    // keeps its own description; the push then calls this again.
    if (source && !name.empty()) source->setUIItemDescription("Layer '" + name + "' Src Controls");
}

// Gathers the name and the loaded state with lock_ free, since both may call out, and locks again
// to store the result. The pushed name wins; the layer is asked when there is none.
void LayerSrcController::updateControllerTabTitle() {
    std::string name;
    {
        std::lock_guard lock(lock_);
        name = layerName_;
    }
    if (name.empty()) name = layerName();
    Ref<LayerFrameSource> source = filePlayer();
    const bool loaded = source && !source->currentFileName().empty();
    std::lock_guard lock(lock_);
    tabTitle_ = name.empty() ? "??? Source" : name + (loaded ? " Src" : " Source");
}

std::string LayerSrcController::controllerWindowTitle() const {
    Ref<LayerFrameSource> source = filePlayer();
    const std::string file = source ? source->currentFileName() : std::string();
    const std::string title = controllerTabTitle();
    if (file.empty()) return title;
    const size_t dot = file.rfind('.');
    // Cuts at the last dot: "clip.final.mov" shows as "clip.final". A name without a dot, or with
    // its last dot in front as in ".clip", is shown whole.
    return title + ": " + (dot == std::string::npos || dot == 0 ? file : file.substr(0, dot));
}

void LayerSrcController::setPanelRefresher(std::function<void()> refresh) {
    std::lock_guard lock(lock_);
    panelRefresher_ = std::move(refresh);
}

void LayerSrcController::refreshPanel() {
    // The title is renewed first, so a refresher that reads it gets the new one.
    updateControllerTabTitle();
    std::function<void()> refresh;
    {
        std::lock_guard lock(lock_);
        refresh = panelRefresher_;
    }
    if (refresh) refresh();
}

LayerSrcController::EditableFields LayerSrcController::editableFields() const {
    std::lock_guard lock(lock_);
    return editable_;
}

LayerSrcController::EditableFields LayerSrcController::editableFieldsFor(int sourceType, EditableFields now) {
    switch (sourceType) {
        case 0:
        case 1:
        case 4: return {false, false};
        case 3: return {false, true};
        // Depends on the load before it: type 3 followed by 7 ends with both fields on, type 1
        // followed by 7 with the size alone.
        case 7: return {true, now.fps};
        case 2:
        case 5:
        case 6:
        case 8:
        case 9:
        case 10: return {true, true};
        default: return now;
    }
}

void LayerSrcController::filePlayerLoadedNewFile(LayerFrameSource& player) {
    if (!objectDeleted()) {
        const int type = player.sourceTypeNumber();
        {
            std::lock_guard lock(lock_);
            // Set before refreshPanel(), whose callback may read editableFields(). The Loaded
            // event comes last and is sent even when the controller is deleted.
            editable_ = editableFieldsFor(type, editable_);
        }
        refreshPanel();
    }
    fileEvent(FileEvent::Loaded, nullptr);
}

void LayerSrcController::filePlayerDidEjectFile(const Ref<Object>& item) {
    // The layer hears of the eject before the panel does, the reverse of a load, so the layer has
    // dropped its file item when the refresher runs. Deletion is tested afterwards, in case the
    // handler caused it.
    fileEvent(FileEvent::DidEject, item);
    if (!objectDeleted()) refreshPanel();
}

void LayerSrcController::filePlayerUserEjectedFile() {
    fileEvent(FileEvent::DidEject, nullptr);
    if (!objectDeleted()) refreshPanel();
}

void LayerSrcController::filePlayerRenderingFirstFrameOfNewFile() {
    fileEvent(FileEvent::FirstFrame, nullptr);
    if (!objectDeleted()) refreshPanel();
}

Value LayerSrcController::synopsisMetadataKeys() {
    Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer();
    return source ? source->synopsisMetadataKeys() : Value();
}

Value LayerSrcController::allocSynopsisDataDict() {
    Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer();
    return source ? source->allocSynopsisDataDict() : Value();
}

Value LayerSrcController::allocLastSynopsisDataDict() {
    Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer();
    return source ? source->allocLastSynopsisDataDict() : Value();
}

std::string LayerSrcController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

void LayerSrcController::setFileEventHandler(std::function<void(FileEvent, const Ref<Object>&)> handler) {
    std::lock_guard lock(lock_);
    fileEventHandler_ = std::move(handler);
}

void LayerSrcController::fileEvent(FileEvent event, const Ref<Object>& item) {
    std::function<void(FileEvent, const Ref<Object>&)> handler;
    {
        std::lock_guard lock(lock_);
        handler = fileEventHandler_;
    }
    // Called on a copy with lock_ released: a handler that uses this controller would otherwise
    // lock the mutex twice on one thread.
    if (handler) handler(event, item);
}

void LayerSrcController::sizeFieldsUsed(const std::string& widthText, const std::string& heightText) {
    Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer();
    if (!source) return;
    // The layer is not resized from here; it follows when the source reports its change through
    // filePlayerSizeChanged.
    source->setPlayerSize(
        {LayerGroupController::sizeFromText(widthText), LayerGroupController::sizeFromText(heightText)});
}

namespace {
bool acceptableRate(double fps) {
    // Both ends are included, and 0 passes because it stands for no rate of its own. NaN and
    // infinities are refused.
    return std::isfinite(fps) && fps >= 0 && fps <= LayerGroupController::kMaxRenderRate;
}
// The lower bound of 1 also ensures that the floor taken in loadSnapshot cannot give a side of 0.
bool acceptableSide(double v) { return std::isfinite(v) && v >= 1 && v <= LayerGroupController::kMaxRenderSide; }
}  // namespace

bool LayerSrcController::rateFieldUsed(const std::string& text) {
    Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer();
    const double fps = LayerGroupController::rateFromText(text);
    if (!source || !acceptableRate(fps)) return false;
    source->setPlayerFPS(fps);
    return true;
}

bool LayerSrcController::_setRenderInterval(double interval) {
    Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer();
    if (!source || !std::isfinite(interval) || interval < 0) return false;
    // Zero is mapped by hand to avoid the division; 0.04 seconds gives 25 fps. A tiny interval
    // turns into a huge or infinite rate, which acceptableRate then refuses.
    const double fps = interval == 0 ? 0 : 1.0 / interval;
    if (!acceptableRate(fps)) return false;
    source->setPlayerFPS(fps);
    return true;
}

Value LayerSrcController::createSnapshot() {
    Ref<LayerFrameSource> source = filePlayer();
    Value snap = Value::dictionary();
    if (source) {
        Value player = source->createSnapshot();
        if (!player.isNull()) snap.set("player", std::move(player));
        const double fps = source->renderFPS();
        // Stored as seconds per frame, the form _setRenderInterval reads back: 25 fps is written
        // as 0.04, and no rate as 0.
        snap.set("RndInt", fps > 0 ? 1.0 / fps : 0.0);
        const gfx::Size size = source->playerSize();
        // The cast drops fractions, so a width of 1920.5 is stored as 1920.
        snap.set("wide", int64_t(size.width));
        snap.set("high", int64_t(size.height));
    }
    return snap;
}

void LayerSrcController::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    Ref<LayerFrameSource> source = filePlayer();
    // A window-only restore (a master preset's choice) keeps what the layer plays.
    if (!panelrestore::restoresContent(snap)) return;
    const Value& stored = snap.has("player") ? snap["player"] : snap["filePlayerSnap"];
    // A layer saved with a still (a test pattern or a colour) gets its still back, and one saved
    // with a player its player, whatever the layer was made with.
    const bool still = bool(std::dynamic_pointer_cast<ColorFrameSource>(source));
    // The source is swapped when its kind differs from the stored one. Having no source counts as
    // not being a still, so a stored still is made then too. With the same kind on both sides, the
    // present source stays and just loads the settings.
    if (!still && ColorFrameSource::isSnapshotOfOne(stored)) {
        replaceFilePlayer(ColorFrameSource::makeFromSnapshot(stored));
        source = filePlayer();
    } else if (still && stored.isDictionary() && !ColorFrameSource::isSnapshotOfOne(stored)) {
        if (Ref<LayerFrameSource> player = filePlayerMaker(selfRef<LayerSrcController>())) {
            replaceFilePlayer(player);
            source = player;
        }
    }
    if (!source) return;
    // The source loads first, so that the size and rate stored beside it are applied over whatever
    // its own snapshot set.
    source->loadSnapshot(stored);
    const double w = snap["wide"].toDouble(0), h = snap["high"].toDouble(0);
    // Both sides must pass or neither is used; a missing one reads as 0 and fails.
    if (acceptableSide(w) && acceptableSide(h)) source->setPlayerSize({std::floor(w), std::floor(h)});
    // A value that is no number falls back to NAN, which _setRenderInterval refuses, so the
    // current rate stays.
    if (snap.has("RndInt")) _setRenderInterval(snap["RndInt"].toDouble(NAN));
}

Value LayerSrcController::valueForAttributeKey(const std::string& key) {
    Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer();
    return source ? source->valueForAttributeKey(key) : Value();
}

void LayerSrcController::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (Ref<LayerFrameSource> source = objectDeleted() ? nullptr : filePlayer())
        source->setValueForAttributeKey(value, key);
}

void LayerSrcController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Ejects while the source is still installed and the controller not yet marked deleted, so the
    // events of the eject can still reach the layer and the panel.
    eject();
    Ref<LayerFrameSource> source = filePlayer();
    // Taken out before its teardown, so that later calls find no source instead of one being
    // dismantled.
    setFilePlayer(nullptr);
    // The player goes with its layer: what it registered with (its files, the address space)
    // would keep it and everything it holds alive otherwise.
    if (auto player = std::dynamic_pointer_cast<Object>(source)) player->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}
