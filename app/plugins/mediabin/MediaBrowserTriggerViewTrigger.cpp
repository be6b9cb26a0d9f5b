// Triggering: clips onto layers at once or held back by the quantisation, their release by the
// manual trigger button or the end of the movie, next, random and eject, and the announcement.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/library/items/KXFileManager.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCMessage.h"

namespace {
// The range test comes first because shifting by a negative count is undefined. Mode 3 tests the
// bit of value 8; a mode outside 0 to 6 belongs to no mask.
bool inMask(int32_t mode, int mask) { return mode >= 0 && mode <= 6 && ((1 << mode) & mask) != 0; }

// The default is read once, on the first call, so changing it later in the same run has no effect
// through this function.
std::atomic<bool>& triggerLogs() {
    static std::atomic<bool> flag{UserDefaults::standard().boolForKey("showMBTriggerLogs")};
    return flag;
}
}  // namespace

// Null stands for three cases alike: no layer, a layer without a source controller, or a player
// that is not a FilePlayer.
Ref<FilePlayer> MediaBrowserTriggerView::filePlayerOf(const Ref<Layer>& layer) {
    if (!layer) return nullptr;
    Ref<LayerSrcController> src = layer->srcController();
    return src ? std::dynamic_pointer_cast<FilePlayer>(src->filePlayer()) : nullptr;
}

Ref<Layer> MediaBrowserTriggerView::canvasLayerNamed(const std::string& name) {
    Ref<RenderContext> canvas = RenderContext::current();
    return canvas && !name.empty() ? canvas->findLayerNamed(name) : nullptr;
}

// A null file means eject. The refusal below covers loads and ejects alike, and a null layer is
// counted there but not logged.
void MediaBrowserTriggerView::loadOnLayer(const Ref<Layer>& layer, const Ref<KXFile>& file, bool retrigger) {
    Ref<FilePlayer> player = filePlayerOf(layer);
    if (!player) {
        // A layer without a file player (a test pattern's) plays no clips. Triggers can come from
        // OSC or MIDI at any rate: the bin's first refusal is told, then every hundredth with the
        // count (a count for the process left a later shell's bins untold).
        if (const uint64_t n = ++refusedLoads_; layer && (n == 1 || n % 100 == 0))
            KXLog(
                "\t\terr: %s - the layer \"%s\" has no file player (a test pattern or a colour): \"%s\" is not "
                "loaded (%llu so far)",
                "-[MediaBrowserTriggerView loadOnLayer:]", layer->layerNameString().c_str(),
                file ? file->fileName().c_str() : "(eject)", static_cast<unsigned long long>(n));
        return;
    }
    if (file)
        player->loadFile(file, retrigger);
    else
        player->ejectButtonUsed();
}

void MediaBrowserTriggerView::triggerFile(const Ref<KXFile>& file) {
    if (deleted()) return;
    triggerFile(file, true);
}

// One announcement and, in voice mode 1, one step of the target layer per trigger, at its end.
void MediaBrowserTriggerView::triggerFile(const Ref<KXFile>& file, bool retrigger, const std::string& eventPath,
                                          const std::string& layerName) {
    if (deleted()) return;
    if (triggerLogs())
        KXLog("%s %s retrigger %d event '%s' layer '%s'", "-[MediaBrowserTriggerView triggerFile:]",
              file ? file->filePath().c_str() : "(eject)", int(retrigger), eventPath.c_str(), layerName.c_str());
    const int32_t voice = voiceMode();
    // Voice mode 2 moves the current layer before the target is looked up, so this clip lands on
    // the newly chosen layer. Voice mode 1 moves it at the end, for the next clip.
    if (voice == 2) updateCurrentLayerToNextAvailable();
    // Voice mode 1 without a target starts on the first layer.
    if (!currentLayer() && voice == 1) cycleToNextLayer();

    Ref<MBLayerItem> item;
    Ref<Layer> layer;
    if (!layerName.empty()) {
        item = layerItemForLayerName(layerName);
        layer = canvasLayerNamed(layerName);
    }
    // A named target counts only when both its item and its canvas layer exist. If one is missing,
    // both are replaced by those of the current layer, so item and layer stay a pair.
    if (!item || !layer) {
        layer = currentLayer();
        item = layer ? layerItemForLayerName(layer->layerNameString()) : nullptr;
    }

    const int32_t mode = quantizationMode();
    if (!item) {
        // Nothing can wait without an item: what the mode allows at once still happens.
        if (layer && (mode == kImmediately || (inMask(mode, kMovieEndModes) && [&] {
                          // With no player or a duration of -1 there is no end to wait for, so the
                          // clip goes to the layer at once. Otherwise a clip is not loaded here,
                          // while an eject still gets through in the branch below.
                          Ref<FilePlayer> p = filePlayerOf(layer);
                          return !p || p->duration() == -1 || (mode == kMovieEnd && p->timeRemaining() < 0.001);
                      }())))
            loadOnLayer(layer, file, retrigger);
        else if (layer && !file && (inMask(mode, kMovieEndModes) || inMask(mode, kButtonModes)))
            loadOnLayer(layer, nullptr, retrigger);
    } else {
        // The lock spans the paths, the waiting flag and the load. triggerFilesInQueueOnLayerNamed
        // and ejectLayersWithEventPath take the same lock, so they never meet a new path beside an
        // old flag.
        std::lock_guard guard(item->triggerLock());
        item->setFilePath(file ? file->filePath() : std::string());
        item->setEventPath(file ? eventPath : std::string());
        Ref<FilePlayer> player = filePlayerOf(layer);
        if (inMask(mode, kMovieEndModes)) {
            const double d = player ? player->duration() : -1;
            // A missing player also gives -1, so the branches after this one can use the player
            // without testing it, and the layer it came from is there as well.
            if (d == -1) {
                item->setWaitingForTrigger(false);
                if (layer) loadOnLayer(layer, file, retrigger);
            } else if (file) {
                // Less than a millisecond left counts as ended: with 0.0005 s to go the clip loads
                // now, with 3 s to go it waits for the notification. The other movie-end modes
                // wait in both cases.
                if (player->timeRemaining() < 0.001 && mode == kMovieEnd) {
                    item->setWaitingForTrigger(false);
                    loadOnLayer(layer, file, retrigger);
                } else {
                    item->setWaitingForTrigger(true);
                }
            } else if (item->waitingForTrigger()) {
                // An eject first takes back a waiting clip and leaves the playing one alone. A
                // second eject finds nothing waiting and empties the layer.
                item->setWaitingForTrigger(false);
            } else if (layer) {
                loadOnLayer(layer, nullptr, retrigger);
            }
        } else if (inMask(mode, kButtonModes)) {
            // A clip always waits in these modes, whatever the layer is doing, until
            // triggerFilesInQueueOnLayerNamed releases it. An eject behaves as in the movie-end
            // modes.
            if (file)
                item->setWaitingForTrigger(true);
            else if (item->waitingForTrigger())
                item->setWaitingForTrigger(false);
            else if (layer)
                loadOnLayer(layer, nullptr, retrigger);
        } else if (mode == kImmediately) {
            item->setWaitingForTrigger(false);
            if (layer) loadOnLayer(layer, file, retrigger);
            // The clip has been handed to the layer, so no path is left on the item and
            // triggerNextOnLayer goes by the player's current file instead. The event path stays,
            // as ejectLayersWithEventPath matches on it.
            item->setFilePath({});
        }
    }
    // From here on the item's lock is released. A clip that merely waits is noted and announced
    // now, at the trigger, and not again when it is released.
    noteTriggered(file);
    announceAndCycle(file);
}

// An eject sends nothing, since the output returns on a null file, but it still steps the layer in
// voice mode 1.
void MediaBrowserTriggerView::announceAndCycle(const Ref<KXFile>& file) {
    outputTriggerToSendersForFile(file);
    if (voiceMode() == 1) cycleToNextLayer();
    requestRedraw();
}

// The list forgets clips that left the page, and starts over once all but one have played.
void MediaBrowserTriggerView::noteTriggered(const Ref<KXFile>& file) {
    // The clips are fetched before the lock is taken, which keeps the time under itemsLock_ short.
    const std::vector<Ref<KXFile>> clips = nonEmptyClips();
    std::lock_guard guard(itemsLock_);
    std::erase_if(recentlyTriggered_, [&](const WeakRef<KXFile>& w) {
        Ref<KXFile> f = w.lock();
        return !f || std::find(clips.begin(), clips.end(), f) == clips.end();
    });
    // On a page of four clips, triggers of A, B and C fill the list to three. The trigger of D
    // finds 3 + 1 >= 4, clears the list and then records D as the first of the new round. An eject
    // prunes and clears in the same way but records nothing.
    if (recentlyTriggered_.size() + 1 >= clips.size()) recentlyTriggered_.clear();
    if (!file) return;
    // A clip is listed once however often it is triggered, so the size compared above counts
    // different clips.
    for (const WeakRef<KXFile>& w : recentlyTriggered_)
        if (w.lock() == file) return;
    recentlyTriggered_.push_back(file);
}

// The result holds strong references, so the clips outlive the lock; those already gone are
// skipped.
std::vector<Ref<KXFile>> MediaBrowserTriggerView::recentlyTriggeredFiles() const {
    std::lock_guard guard(itemsLock_);
    std::vector<Ref<KXFile>> out;
    for (const WeakRef<KXFile>& w : recentlyTriggered_)
        if (Ref<KXFile> f = w.lock()) out.push_back(f);
    return out;
}

void MediaBrowserTriggerView::outputTriggerToSendersForFile(const Ref<KXFile>& file) {
    if (deleted() || !file) return;
    // The index is the position in the directory's whole contents, not among the non-empty clips
    // that next and random choose from. It stays -1 when the clip is not in the current directory.
    int32_t index = -1;
    size_t count = 0;
    if (Ref<KXFile> current = currentDirectoryFile()) {
        const std::vector<Ref<KXFile>> contents = current->contents();
        count = contents.size();
        auto it = std::find(contents.begin(), contents.end(), file);
        if (it != contents.end()) index = int32_t(it - contents.begin());
    }
    // The position is scaled so that the first entry gives 0 and the last 1: the third of five
    // gives 2 / 4 = 0.5. A single entry gives 0, which avoids dividing by zero.
    const float norm = index >= 0 && count >= 2 ? float(double(index) / double(count - 1)) : 0.0f;
    auto send = [](const Ref<OSCNode>& node, float value) {
        if (!node) return;
        if (Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName())) {
            msg->addFloat(value);
            node->dispatchMessage(msg);
        }
    };
    // The two nodes are told even about a clip outside the directory, as -1 and 0, whereas the
    // senders then get nothing.
    send(triggeredIndexNode(), float(index));
    send(triggeredIndexNormalizedNode(), norm);
    if (index < 0) return;
    const std::string name = file->filePath().empty() ? std::string() : file->fileName();
    for (const Ref<DataSender>& sender : senderArray()) sender->sendValue(ClipSentValue{index, norm, name});
}

// An empty name releases the waiting clips of all active layers. The result tells whether a clip
// was found and passed on to a canvas layer, which movieEndedNotification uses to decide if it
// must choose one itself.
bool MediaBrowserTriggerView::triggerFilesInQueueOnLayerNamed(const std::string& layerName) {
    bool loaded = false;
    for (const Ref<MBLayerItem>& item : layersArray()) {
        std::lock_guard guard(item->triggerLock());
        const std::string path = item->filePath();
        if (!item->active() || !item->waitingForTrigger() || path.empty()) continue;
        if (!layerName.empty() && layerName != item->itemName()) continue;
        // The wait ends before the lookups, so a clip or layer that cannot be found is given up
        // and not tried again at the next release.
        item->setWaitingForTrigger(false);
        Ref<KXFile> clip = KXFileManager::fileAtPath(path);
        Ref<Layer> layer = canvasLayerNamed(item->itemName());
        if (!clip || !layer) continue;
        loadOnLayer(layer, clip, true);
        // The path is cleared only while it is still the one just loaded; a path set in the course
        // of the load stays.
        if (item->filePath() == path) item->setFilePath({});
        loaded = true;
    }
    requestRedraw();
    return loaded;
}

void MediaBrowserTriggerView::quantizedTriggerButtonUsed() {
    if (deleted() || !inMask(quantizationMode(), kButtonModes)) return;
    triggerFilesInQueueOnLayerNamed({});
}

void MediaBrowserTriggerView::quantizationMenuUsed(MBPopUp& popUp) {
    if (deleted()) return;
    // The old mode is read before the new one is stored, because the step from beat or measure to
    // manual is handled on its own below.
    const int32_t old = quantizationMode();
    const int32_t mode = int32_t(popUp.selectedItemIndex());
    setQuantizationMode(mode);
    quantizedTriggerButton_->setHidden(!inMask(mode, kButtonModes));
    Value drop = BoolNodeReceiver::createGenericValFromInputSnapshot();
    // The drop carries the generic snapshot with no clock address put into it. Coming to manual
    // from another mode leaves the button's receiver as it is.
    if ((old == kOnBeat || old == kOnMeasure) && mode == kManual) {
        quantizedTriggerButton_->dataSourceDropHappened(Value::dictionary({{"BoolNodeReceiver", drop}}));
        return;
    }
    if (mode != kOnBeat && mode != kOnMeasure) return;
    Ref<ClockPlugin> clock = ClockPlugin::firstClockPluginInstance();
    if (!clock) return;
    std::string src;
    // The address is built from the plug-in's name, so a clock named Clock gives /Clock/Every
    // Beat. The downbeat address is asked of the clock's data source, which may be absent.
    if (mode == kOnBeat)
        src = "/" + clock->pluginName() + "/Every Beat";
    else if (clock->clockDS())
        src = clock->clockDS()->stringOfDownbeatDataSource();
    // Without an address the button keeps the source it had, although the new mode is already set.
    if (src.empty()) return;
    drop.set("src", Value(src));
    quantizedTriggerButton_->dataSourceDropHappened(Value::dictionary({{"BoolNodeReceiver", drop}}));
}

void MediaBrowserTriggerView::movieEndedNotification(const Notification& note) {
    const int32_t mode = quantizationMode();
    if (deleted() || !inMask(mode, kMovieEndModes) || !note.userInfo.isDictionary()) return;
    const std::string name = note.userInfo["layerName"].toString();
    if (name.empty()) return;
    // A clip already waiting on the layer goes first. In the next and random modes a new one is
    // chosen only when none was released, and only for the current layer.
    const bool loaded = triggerFilesInQueueOnLayerNamed(name);
    if (mode == kMovieEnd || loaded) return;
    Ref<Layer> layer = canvasLayerNamed(name);
    if (!layer || layer != currentLayer()) return;
    if (mode == kNextOnMovieEnd)
        triggerNextOnLayer(layer, skipClipsOnOtherLayers());
    else
        triggerRandOnLayer(layer);
    // The choice above goes through triggerFile, which in these modes leaves the clip waiting if
    // the ended movie has a duration. That end has just been reported, so the clip is released
    // here; without this call it would wait for another end. If it was loaded directly, nothing is
    // waiting and the call loads nothing.
    triggerFilesInQueueOnLayerNamed(name);
}

void MediaBrowserTriggerView::triggerNextOnLayer(const Ref<Layer>& layer, bool skipOtherLayers) {
    Ref<KXFile> directory = currentDirectoryFile();
    if (deleted() || !directory || !layer) return;
    const std::vector<Ref<KXFile>> clips = nonEmptyClips();
    const size_t b = clips.size();
    if (b == 0) return;
    const std::string name = layer->layerNameString();
    Ref<FilePlayer> player = filePlayerOf(layer);
    Ref<KXFile> current;
    Ref<MBLayerItem> item = layerItemForLayerName(name);
    // The item's path comes before the player's file, so that pressing next repeatedly while a
    // clip waits moves on from the waiting clip and not from the one playing.
    if (item && !item->filePath().empty()) current = KXFileManager::fileAtPath(item->filePath());
    if (!current && player) current = player->currentFile();
    size_t k = 0;
    if (current) {
        auto it = std::find(clips.begin(), clips.end(), current);
        // With four clips and the last one current, k is 4 and wraps to clip 0. A current clip
        // from another directory, or one no longer on the page, leaves k at 0, the first clip.
        if (it != clips.end() && current->parent() == directory) k = size_t(it - clips.begin()) + 1;
    } else if (player && player->loading()) {
        // While the player loads and has no current file there is nothing to count from, so the
        // call is dropped.
        return;
    }
    const size_t start = k % b;
    Ref<KXFile> chosen = clips[start];
    if (skipOtherLayers && b >= 2)
        for (size_t j = 0; j + 1 < b; ++j) {
            const Ref<KXFile>& candidate = clips[(start + j) % b];
            if (candidate->delegateDisplayNames().empty()) {
                chosen = candidate;
                break;
            }
        }
    // The layer's name goes along so that the clip lands on this layer even if another one is
    // current.
    triggerFile(chosen, true, {}, name);
    requestRedraw();
}

void MediaBrowserTriggerView::triggerRandOnLayer(const Ref<Layer>& layer) {
    if (deleted() || !layer) return;
    std::vector<Ref<KXFile>> pool = currentDirectoryFile() ? nonEmptyClips() : std::vector<Ref<KXFile>>();
    // The count is taken before anything is removed, because the round below is measured against
    // the full page.
    const size_t all = pool.size();
    Ref<FilePlayer> player = filePlayerOf(layer);
    Ref<KXFile> current = player ? player->currentFile() : nullptr;
    if (current && current->parent() == currentDirectoryFile()) std::erase(pool, current);
    if (!current && player && player->loading()) return;
    const std::vector<Ref<KXFile>> recent = recentlyTriggeredFiles();
    // The shared list is cleared but the copy still narrows the pool, so the last unplayed clip
    // gets its turn. With clips A to D, A, B and C recent and C playing, only D remains. If
    // nothing remains, as with a single clip that is already playing, no clip is triggered.
    if (recent.size() + 1 >= all) {
        std::lock_guard guard(itemsLock_);
        recentlyTriggered_.clear();
    }
    for (const Ref<KXFile>& f : recent) std::erase(pool, f);
    if (pool.empty()) return;
    size_t index = size_t(std::floor(double(::random()) / 2147483647.0 * double(pool.size())));
    // The random value can equal the divisor, which gives a factor of exactly 1 and, with five
    // clips, index 5. It is brought back to 4, the last one.
    if (index >= pool.size()) index = pool.size() - 1;
    triggerFile(pool[index], true, {}, layer->layerNameString());
    requestRedraw();
}

// With anyPath the event path is ignored and the active layers are emptied whichever event filled
// them.
void MediaBrowserTriggerView::ejectLayersWithEventPath(const std::string& eventPath, bool anyPath) {
    for (const Ref<MBLayerItem>& item : layersArray()) {
        std::lock_guard guard(item->triggerLock());
        if (!item->active() || (!anyPath && item->eventPath() != eventPath)) continue;
        // For a layer with a waiting clip just the wait is cancelled, and the movie already
        // playing there goes on.
        if (item->waitingForTrigger()) {
            item->setWaitingForTrigger(false);
        } else if (Ref<Layer> layer = canvasLayerNamed(item->itemName())) {
            Ref<FilePlayer> player = filePlayerOf(layer);
            if (player && player->currentFile()) player->ejectButtonUsed();
        }
        // Both paths are cleared even where the canvas layer was not found, so a later eject by
        // the same event path does not match this item again.
        item->setFilePath({});
        item->setEventPath({});
    }
    requestRedraw();
}
