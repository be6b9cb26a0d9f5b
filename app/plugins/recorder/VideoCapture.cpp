/*
 * Records the frames of a chosen tap into a movie file, with sound from an input device if wanted,
 * takes stills, and files the results into a library page. The record toggle decides under
 * sessionLock_ whether to start, stop or wait for the quantise trigger. A started session gives
 * incoming frames a place on a fixed time grid and passes them through a serial read-back queue to
 * a MovieExporter. Stopping goes through that same queue, so queued frames come first, and the
 * exporter's finish report ends the session. The tap, audio, writer and main threads share the
 * session fields under sessionLock_, while status, toggle state and counters are atomics;
 * setStatus takes the lock itself, so it is called with the lock released.
 */
#include "app/plugins/recorder/VideoCapture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app/audio/KXAudioManager.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/recorder/VideoCaptureOptionsInspector.h"
#include "app/plugins/recorder/VideoCaptureStatusView.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderSettings.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/image/ImageWriter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Image.h"

JEXO_REGISTER_KIND(
    VideoCapture, "KXPlugin", [] { return VideoCapture::make(); },
    (ClassRegistry::Kind{std::nullopt, 120, PluginKind{{{120, "Movie Recorder"}}}}))

namespace {
// Both the tap a new recorder listens to and the name cannotRecordMainOutput compares with, so the
// two uses must stay the same string.
constexpr const char* kMainOutput = "Main Output";
constexpr const char* kReadyText = "Ready to record!";
// Shown after a finished recording or a cancelled quantised start; kReadyText is for a new
// recorder and for the end of a can't-record state.
constexpr const char* kReadyAfterText = "Ready to Record!";
constexpr const char* kCantText = "Can't Rec- skipping canvas rendering!";
constexpr const char* kSavingText = "Saving Recording to disk...";
constexpr const char* kFailedText = "ERR: couldn't record";
// In seconds; at 30 fps some 15 frame periods pass before the timer ends a recording that no frame
// has ended.
constexpr double kStopBackupSeconds = 0.5;

// The list is made on the first call and is not deleted here, so it outlives other statics at
// exit.
const Ref<MutNRLockArray<VideoCapture>>& pluginList() {
    static const auto* list = weakregistry::make<VideoCapture>();
    return *list;
}

// The text names the place where the folder in use can be changed: the inspector for a custom
// export, the Preferences otherwise.
void folderAlert(const VideoCaptureOptions& opts) {
    KXRunAlertPanel("Recording could not be started",
                    opts.doCustomExport()
                        ? "The custom export dir either doesn't exist or isn't writable- please use the Movie "
                          "Recorder Inspector to update your custom export directory!"
                        : "The custom export dir either doesn't exist or isn't writable- please use the "
                          "Preferences to update your recording destination folder!",
                    "OK");
}

// Stills of every recorder go through one read-back node, one at a time.
std::mutex& stillLock() {
    static std::mutex lock;
    return lock;
}
// The node keeps its maximum output size between calls, so setting the size and reading back
// belong under one hold of stillLock(); otherwise two recorders could get each other's size.
const Ref<GLtoCPUNode>& stillNode() {
    static const Ref<GLtoCPUNode> node = GLtoCPUNode::make();
    return node;
}

// The tap's frame as an exporter frame (the read-back's rows already run from the top).
bool writeData(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    // Empty data counts as a failure, so the caller reports it and does not move an empty file
    // into place.
    if (data.empty()) {
        KXLog("\t\tERR: img data nil in %s", "-[VideoCapture recButtonUsed:]");
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Closing flushes what is still buffered, and a failure there sets the stream's state too.
    // Testing afterwards therefore covers opening, writing and flushing, for instance on a full
    // disk.
    out.close();
    return bool(out);
}

// Takes the pixels over without copying them, so the bitmap is spent afterwards. The row length
// travels along because rows may be longer than the width alone suggests.
std::shared_ptr<MovieFrame> frameOf(ReadbackBitmap&& bitmap) {
    auto f = std::make_shared<MovieFrame>();
    f->width = bitmap.width;
    f->height = bitmap.height;
    f->bytesPerRow = bitmap.bytesPerRow;
    f->pixels = std::move(bitmap.pixels);
    return f;
}
}  // namespace

// An installed clock must return zero or more, as clockNow treats a negative value as no clock at
// all.
Hook<double()> VideoCapture::recordingClock("VideoCapture::recordingClock", -1.0);
// Runs on the read-back queue at the start of a frame's job, before its texture is read.
Hook<void()> VideoCapture::readbackWillRun("VideoCapture::readbackWillRun");

double VideoCapture::clockNow() {
    if (const double installed = recordingClock(); installed >= 0) return installed;  // -1: not installed
    // Seconds on the steady clock's own epoch. Mostly differences matter, but tapReceivedNewFrame
    // also subtracts sessionStart_ from a display's host time, which works only while both count
    // from the same epoch.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {
Ref<ButtonUIObject> recorderButton(int64_t type, const std::string& title, const std::string& title2) {
    Ref<ButtonUIObject> b = ButtonUIObject::make();
    b->setButtonType(type);
    b->setTitle(title);
    b->setTitle2(title2);
    b->setTriggerOnMain(true);
    return b;
}

// Refills a pop-up when its titles changed, keeping its items' settings; objects, when given,
// become the items' represented objects.
void refill(PopUpButtonUIObject& popUp, const std::vector<std::string>& titles,
            const std::vector<Ref<Object>>& objects = {}) {
    std::vector<PopUpButtonUIObject::FillItem> items;
    // Objects are matched to titles by position; a title past the end of the shorter list gets a
    // null object, as the audio and video pop-ups do throughout.
    for (size_t i = 0; i < titles.size(); ++i) items.push_back({titles[i], i < objects.size() ? objects[i] : nullptr});
    popUp.refillKeepingItemSettings(items);
}
}  // namespace

// Delegates, observers and control actions need a reference to the finished object, which a
// constructor cannot give, so they are attached here. A recorder constructed without this step
// would hear of no frames, notifications or button presses.
Ref<VideoCapture> VideoCapture::make() {
    auto p = makePanel<VideoCapture>();
    p->nameFromBase("Movie Recorder");
    p->rTap_->setDelegate(p);
    p->opts_->setPlugin(p);
    // The timescale is a hundred units per frame per second: 60 fps gives 6000, and
    // tapReceivedNewFrame divides by 100 to get the rate back.
    p->sessionTimescale_ = int32_t(RenderSettings::defaultCanvasFPS() * 100);
    // The observers hold the recorder weakly, so being registered does not keep it alive.
    WeakRef<VideoCapture> weak = p;
    p->observers_.push_back(NotificationCenter::defaultCenter().addObserver("SkipCanvasRenderFlagChanged", nullptr,
                                                                            [weak](const Notification&) {
                                                                                if (auto s = weak.lock())
                                                                                    s->canvasConditionChanged();
                                                                            }));
    p->observers_.push_back(NotificationCenter::defaultCenter().addObserver(kKXTapSendArrayChangedNotification, nullptr,
                                                                            [weak](const Notification&) {
                                                                                if (auto s = weak.lock())
                                                                                    s->refreshPanel();
                                                                            }));
    p->observers_.push_back(NotificationCenter::defaultCenter().addObserver(KXAudioDevicesChangedNotification, nullptr,
                                                                            [weak](const Notification&) {
                                                                                if (auto s = weak.lock()) {
                                                                                    // Bound before the refresh, because binding may take
                                                                                    // up the default input's name, which the panel then
                                                                                    // shows.
                                                                                    s->bindAudioSource();
                                                                                    s->refreshPanel();
                                                                                }
                                                                            }));
    p->observers_.push_back(NotificationCenter::defaultCenter().addObserver("KXPageListDidChangeNotification", nullptr,
                                                                            [weak](const Notification&) {
                                                                                if (auto s = weak.lock())
                                                                                    s->refreshPanel();
                                                                            }));
    p->quantTrigger_->setUIItemDescription(p->pluginName());
    bindModelAction(p->quantTrigger_, p, [](VideoCapture& self, ButtonUIObject&) { self.quantTriggerFired(); });
    bindModelAction(p->vidSrcPUB_, p, [](VideoCapture& self, PopUpButtonUIObject& b) {
        // The choice is kept by the tap receiver and not by the pop-up; updateControls reads it
        // back from desiredName(). The test skips a pop-up with nothing selected.
        if (b.selectedItem()) self.tapReceiver()->setName(b.titleOfSelectedItem());
    });
    bindModelAction(p->audSrcPUB_, p, [](VideoCapture& self, PopUpButtonUIObject& b) {
        if (b.selectedItem()) self.setAudioSourceName(b.titleOfSelectedItem());
    });
    bindModelAction(p->pagePUB_, p, [](VideoCapture& self, PopUpButtonUIObject& b) {
        const PopUpButtonUIObject::Item item = b.selectedItem();
        // The page is identified by the path attached to its item, since two pages in different
        // folders may share a title. An item without such an object changes nothing.
        if (auto page = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr)
            self.setPagePath(page->path());
    });
    bindModelAction(p->vidCapToggle_, p,
                    [](VideoCapture& self, ButtonUIObject& b) { self.recButtonUsed(b.boolValue()); });
    bindModelAction(p->imgCapButton_, p, [](VideoCapture& self, ButtonUIObject&) { self.imgCapButtonUsed(); });
    bindModelAction(p->quantToggle_, p,
                    [](VideoCapture& self, ButtonUIObject& b) { self.quantizeButtonUsed(b.boolValue()); });
    if (Ref<KXPageController> pages = KXPageController::defaultController())
        pages->addDelegate(std::static_pointer_cast<Object>(p), false);
    p->bindAudioSource();
    if (p->cannotRecordMainOutput())
        p->setStatus(kCantRecord, std::string(kCantText));
    else
        p->setStatus(kReady, std::string(kReadyText));
    // Joined last, so livePlugins does not hand out a recorder that is still being set up.
    pluginList()->lockAddObject(p);
    return p;
}

// What the window's content reads exists before the panel is built.

VideoCapture::VideoCapture()
    : opts_(VideoCaptureOptions::make()),
      rTap_(KXTapReceive::initWithTapNamed(std::string(kMainOutput))),
      frameNode_(GLtoCPUNode::make()),
      readbackQueue_(dispatch::Queue::createSerial("MovieRecorderReadback")),
      quantTrigger_(recorderButton(ButtonUIObject::kMomentary, "Trigger", "ON")),
      vidSrcPUB_(PopUpButtonUIObject::make()),
      audSrcPUB_(PopUpButtonUIObject::make()),
      pagePUB_(PopUpButtonUIObject::make()),
      vidCapToggle_(recorderButton(ButtonUIObject::kToggle, "Rec", "Stop")),
      imgCapButton_(recorderButton(ButtonUIObject::kMomentary, "Still", "Still")),
      quantToggle_(recorderButton(ButtonUIObject::kToggle, "Q", "Q")) {}

// Strong references are gathered under the list's lock and used after it is released, so
// finishAllRecordings can wait for seconds without blocking the list.
std::vector<Ref<VideoCapture>> VideoCapture::livePlugins() {
    std::vector<Ref<VideoCapture>> out;
    pluginList()->lockForEach([&](const Ref<VideoCapture>& p) { out.push_back(p); });
    return out;
}

void VideoCapture::finishAllRecordings(double seconds) {
    for (const Ref<VideoCapture>& p : livePlugins()) {
        // Fetched before the stop, because the finish report clears sessionExporter_ and there
        // would be nothing left to wait on. The time limit applies to each recorder in turn: three
        // recorders with a limit of 5 seconds may take 15. A recording that is already being saved
        // ignores the stop but is still waited for.
        Ref<MovieExporter> e = p->exporter();
        if (!e) continue;
        p->stopRecording();
        if (!e->waitUntilFinished(seconds)) KXLog("\t\terr: recording %s did not finish in time", e->path().c_str());
    }
}

void VideoCapture::prepareToBeDeleted() {
    // A second call does nothing. The observers go next, so that no notification starts new work
    // on a recorder being taken apart.
    if (objectDeleted()) return;
    observers_.clear();
    weakregistry::leave(pluginList(), this);
    // The movie is finished before anything goes: its end is still filed.
    if (Ref<MovieExporter> e = exporter()) {
        stopRecording();
        // After ten seconds the teardown goes on whether or not the file is done.
        if (!e->waitUntilFinished(10)) KXLog("\t\terr: recording %s did not finish in time", e->path().c_str());
    }
    Ref<KXAudioDevice> bound;
    {
        // The reference is swapped out under the lock and the delegate removed after it, as the
        // audio callback takes sessionLock_ itself and could otherwise deadlock with the device's
        // own lock.
        std::lock_guard guard(sessionLock_);
        bound.swap(boundAudioDevice_);
    }
    if (bound) bound->removeRawInputDelegate(this);
    if (Ref<KXPageController> pages = KXPageController::defaultController())
        pages->removeDelegate(std::static_pointer_cast<Object>(selfRef<VideoCapture>()), false);
    if (quantTrigger_) quantTrigger_->prepareToBeDeleted();
    for (const auto& popUp : {vidSrcPUB_, audSrcPUB_, pagePUB_}) popUp->prepareToBeDeleted();
    for (const auto& button : {vidCapToggle_, imgCapButton_, quantToggle_}) button->prepareToBeDeleted();
    if (rTap_) rTap_->prepareToBeDeleted();
    // No frame is handed over any more; those still queued are read back before the node goes.
    readbackQueue_->sync([] {});
    if (frameNode_) frameNode_->prepareToBeDeleted();
    if (opts_ && opts_->inspected()) VideoCaptureOptionsInspector::instance()->uninspectThisObject(opts_);
    if (auto view = statusView()) {
        view->setDetailSupplier(nullptr);
        view->prepareToBeDeleted();
    }
    {
        std::lock_guard guard(viewLock_);
        panelRefresh_ = nullptr;
    }
    KXPlugin::prepareToBeDeleted();
}

// ---- snapshot

Value VideoCapture::createSnapshot() {
    Value s = KXPlugin::createSnapshot();
    // Once deleted, the controls are gone, and what the base class saved is returned alone.
    if (objectDeleted()) return s;
    s.set("opts", opts_->createSnapshot());
    s.set("rTap", rTap_->createSnapshot());
    // The toggles show the states (set from other threads too) before they are saved.
    if (vidCapToggle_->boolValue() != toggleOn_.load()) vidCapToggle_->setBoolValueAndOutput(toggleOn_.load(), false);
    if (quantToggle_->boolValue() != quantizing()) quantToggle_->setBoolValueAndOutput(quantizing(), false);
    s.set("vidCapToggle", vidCapToggle_->createSnapshot());
    s.set("imgCapButton", imgCapButton_->createSnapshot());
    s.set("quantToggle", quantToggle_->createSnapshot());
    // The pop-ups' own snapshots (receivers, senders, presets); the tap is "rTap"'s.
    s.set("vidSrcPUB", vidSrcPUB_->createSnapshot());
    // The chosen device is saved by name also when this machine does not list it.
    Value audio = audSrcPUB_->createSnapshot();
    if (auto name = audioSourceName()) audio.set("selectedItemName", *name);
    s.set("audSrcPUB", std::move(audio));
    Value page = pagePUB_->createSnapshot();
    // A page that was restored but is not listed yet keeps its name through another save; without
    // this, saving before the library has loaded would lose the choice. The guard lives until the
    // end of the whole if statement, so the title is read under the lock as well.
    if (std::lock_guard guard(sessionLock_); pendingPageTitle_ && !page.has("selectedItemName"))
        page.set("selectedItemName", *pendingPageTitle_);
    s.set("pagePUB", std::move(page));
    // While hidden, the trigger's kept settings stand for it, unless it was given some since.
    Value trigger;
    if (quantizing() || !quantTrigger_->defaultState()) {
        trigger = quantTrigger_->createSnapshot();
    } else {
        std::lock_guard guard(sessionLock_);
        trigger = sessionQuantTriggerSnapshot_;
    }
    // A trigger left at its defaults has a null value here and writes no key; loading then leaves
    // the trigger as it is.
    if (trigger.isDictionary()) s.set("quantTrigger", trigger);
    return s;
}

// The order of restoring matters. Options and tap come before the record toggle because starting
// reads the folder, size, sound and source from them. Quantising also comes before it, so a saved
// "on" waits for the trigger and does not start recording at once.
void VideoCapture::loadSnapshot(const Value& snap) {
    KXPlugin::loadSnapshot(snap);
    if (objectDeleted() || !snap.isDictionary() || !restoreContent()) return;
    if (snap["opts"].isDictionary()) opts_->loadSnapshot(snap["opts"]);
    if (snap["rTap"].isDictionary()) rTap_->loadSnapshot(snap["rTap"]);
    if (const Value& video = snap["vidSrcPUB"]; video.isDictionary()) {
        // Fills the pop-up with the current taps first, so the saved settings and choice find
        // their items.
        updateControls();
        if (!snap["rTap"].isDictionary()) {
            vidSrcPUB_->loadSnapshot(video);  // the older form's tap choice
        } else {
            Value own = video;
            own.set("selectedItemName", nullptr);  // the tap is the one "rTap" chose
            vidSrcPUB_->loadSnapshotAndOutput(own, false);
        }
    }
    if (const Value& audio = snap["audSrcPUB"]; audio.isDictionary()) {
        audSrcPUB_->loadSnapshotAndOutput(audio, false);
        // Applied by name and not by selecting an item, so a device that is not plugged in now is
        // remembered and bound when it appears.
        if (audio["selectedItemName"].isString()) setAudioSourceName(audio["selectedItemName"].asString());
    }
    if (const Value& page = snap["pagePUB"]; page.isDictionary()) {
        updateControls();
        Value own = page;
        // The selection is taken out so that the steps below alone decide on the page.
        own.set("selectedItemName", nullptr);
        pagePUB_->loadSnapshotAndOutput(own, false);
        // The pop-up's snapshot names the page's item; the older form held the page's path. A
        // page that is not listed yet is chosen once it is.
        const Value& name = page["selectedItemName"];
        const std::string title = name.isString() ? name.asString() : std::string();
        if (!title.empty() && pagePUB_->itemWithTitle(title)) {
            // Selected with output on, so the pop-up's action stores the page's path through
            // setPagePath.
            pagePUB_->selectItemWithTitle(title, true);
        } else if (!title.empty() && title.front() == '/') {
            // A leading slash marks the older form: "/Library/Page" is taken as a path right away,
            // while an unlisted "Page" becomes a pending title.
            setPagePath(title);
        } else if (!title.empty()) {
            {
                std::lock_guard guard(sessionLock_);
                pendingPageTitle_ = title;
            }
            updateControls();
        }
    }
    if (const Value& quant = snap["quantToggle"]; quant.isDictionary()) {
        quantToggle_->loadSnapshotAndOutput(quant, false);
        // Loading gave no output, so the action is run by hand; it sets the quantise flag and
        // prepares the trigger.
        quantizeButtonUsed(quantToggle_->boolValue());
    }
    if (snap["quantTrigger"].isDictionary()) {
        {
            std::lock_guard guard(sessionLock_);
            // Comes after the toggle, because switching quantising on loads the kept settings or
            // adds a clock receiver; the saved trigger settings must have the last word.
            sessionQuantTriggerSnapshot_ = snap["quantTrigger"];
        }
        // Hidden, it still holds what it was given (it fires nothing then).
        quantTrigger_->loadSnapshotAndOutput(snap["quantTrigger"], false);
    }
    // The record toggle follows a snapshot only when workspace presets are not ignored; its
    // other settings load either way.
    if (const Value& toggle = snap["vidCapToggle"]; toggle.isDictionary()) {
        // Loading overwrites the control's value, so the state from before is noted to put it back
        // when workspace presets are ignored.
        const bool was = toggleOn_.load();
        vidCapToggle_->loadSnapshotAndOutput(toggle, false);
        if (!opts_->ignoreWorkspacePresets())
            recButtonUsed(vidCapToggle_->boolValue());
        else
            vidCapToggle_->setBoolValueAndOutput(was, false);
    }
    if (const Value& still = snap["imgCapButton"]; still.isDictionary())
        imgCapButton_->loadSnapshotAndOutput(still, false);
}

void VideoCapture::setInspected(bool inspected) {
    // Read before the base class changes it, so that only a real change reaches the options
    // inspector.
    const bool was = this->inspected();
    KXPlugin::setInspected(inspected);
    if (was == inspected || !opts_ || objectDeleted()) return;
    // The options show beside the plug-in in the workspace inspector.
    if (inspected)
        VideoCaptureOptionsInspector::instance()->inspectThisObject(opts_);
    else
        VideoCaptureOptionsInspector::instance()->uninspectThisObject(opts_);
}

void VideoCapture::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    // The trigger carries the plug-in's own description, while the other controls add a suffix:
    // "Movie Recorder" gives "Movie Recorder -> Record".
    if (quantTrigger_) quantTrigger_->setUIItemDescription(description);
    if (objectDeleted()) return;
    vidSrcPUB_->setUIItemDescription(description + " -> Video Source");
    audSrcPUB_->setUIItemDescription(description + " -> Audio Source");
    pagePUB_->setUIItemDescription(description + " -> Page");
    vidCapToggle_->setUIItemDescription(description + " -> Record");
    imgCapButton_->setUIItemDescription(description + " -> Still");
    quantToggle_->setUIItemDescription(description + " -> Quantize");
}

// Copies the recorder's state into its controls, not the other way round. Selections and toggles
// are set without output, since an output would run the control's action, which refreshes the
// panel and ends up here again; the pending page is the one exception.
void VideoCapture::updateControls() {
    if (objectDeleted()) return;
    std::vector<std::string> titles;
    std::vector<Ref<Object>> paths;
    if (Ref<KXPageController> list = KXPageController::defaultController())
        for (const Ref<KXFile>& f : list->contents())
            if (std::dynamic_pointer_cast<KXMediaPage>(f) && !f->isDeleted()) {
                titles.push_back(f->fileName());
                paths.push_back(KXFilePathObject::make(f->filePath()));
            }
    refill(*pagePUB_, titles, paths);
    std::optional<std::string> pending;
    {
        std::lock_guard guard(sessionLock_);
        // Taken out in the same step as it is found, so a pending title is used once.
        if (pendingPageTitle_ && pagePUB_->itemWithTitle(*pendingPageTitle_))
            pending = std::exchange(pendingPageTitle_, {});
    }
    // With output, so that the page's path gets stored. That leads to another refresh, which finds
    // no pending title and goes no further. It happens outside the lock because setPagePath takes
    // it.
    if (pending) pagePUB_->selectItemWithTitle(*pending, true);
    // Asks without makeOne, so drawing the panel leaves firstPage() to the moment something is
    // filed.
    if (const Ref<KXMediaPage> target = targetPage(false);
        target && pagePUB_->titleOfSelectedItem() != target->fileName())
        pagePUB_->selectItemWithTitle(target->fileName(), false);
    std::vector<std::string> inputs;
    for (const auto& d : KXAudioManager::defaultManager()->inputs()->lockCreateArrayCopy())
        inputs.push_back(d->deviceName());
    refill(*audSrcPUB_, inputs);
    if (auto chosen = audioSourceName(); chosen && audSrcPUB_->titleOfSelectedItem() != *chosen)
        audSrcPUB_->selectItemWithTitle(*chosen, false);
    // Locked from the start until the file is finished, as a recording keeps its device and a new
    // choice would not take effect until then.
    audSrcPUB_->setEnabled(opts_->audio() && recordToggleEnabled() && !exporter());
    refill(*vidSrcPUB_, KXTapSend::tapNamesMatchingType(kKXTapMaskAll).value_or(std::vector<std::string>{}));
    if (auto chosen = rTap_->desiredName(); chosen && vidSrcPUB_->titleOfSelectedItem() != *chosen)
        vidSrcPUB_->selectItemWithTitle(*chosen, false);
    if (vidCapToggle_->boolValue() != recordToggleOn()) vidCapToggle_->setBoolValueAndOutput(recordToggleOn(), false);
    vidCapToggle_->setEnabled(recordToggleEnabled());
    if (quantToggle_->boolValue() != quantizing()) quantToggle_->setBoolValueAndOutput(quantizing(), false);
}

// ---- status and controls

std::optional<std::string> VideoCapture::statusString() const {
    std::lock_guard guard(sessionLock_);
    return statusString_;
}

// Takes sessionLock_ and viewLock_ one after the other, never nested, and must be called with
// neither held. An empty text clears the status line, as when a recording starts.
void VideoCapture::setStatus(int64_t status, const std::optional<std::string>& text) {
    status_.store(status);
    {
        std::lock_guard guard(sessionLock_);
        statusString_ = text;
    }
    if (auto view = statusView()) view->setStatusString(text);
    refreshPanel();
}

// Sets what the toggle shows and whether it can be used; it does not run recButtonUsed, so it is
// fit for reporting a state from any thread.
void VideoCapture::setToggle(bool on, bool enabled) {
    toggleOn_.store(on);
    toggleEnabled_.store(enabled);
    refreshPanel();
}

void VideoCapture::setStatusView(const Ref<VideoCaptureStatusView>& view) {
    {
        std::lock_guard guard(viewLock_);
        // Held weakly, as statusView() has to lock it; the window owns the view and may drop it at
        // any time.
        statusView_ = view;
    }
    if (!view) return;
    // A view attached late missed the earlier setStatus calls, so it is brought up to date here.
    view->setStatusString(statusString());
    WeakRef<VideoCapture> weak = selfRef<VideoCapture>();
    view->setDetailSupplier([weak]() -> std::optional<std::string> {
        if (Ref<VideoCapture> self = weak.lock(); self && !self->objectDeleted()) return self->detailString();
        return std::nullopt;
    });
}

Ref<VideoCaptureStatusView> VideoCapture::statusView() const {
    std::lock_guard guard(viewLock_);
    return statusView_.lock();
}

void VideoCapture::setPanelRefresh(std::function<void()> refresh) {
    std::lock_guard guard(viewLock_);
    panelRefresh_ = std::move(refresh);
}

// The callback is copied under the lock and run without it, so it may itself call setPanelRefresh.
// The controls are updated first, so the callback draws current values.
void VideoCapture::refreshPanel() {
    std::function<void()> refresh;
    {
        std::lock_guard guard(viewLock_);
        refresh = panelRefresh_;
    }
    WeakRef<VideoCapture> weak = selfRef<VideoCapture>();
    dispatch::asyncMainOrNow([weak, refresh] {
        if (Ref<VideoCapture> self = weak.lock()) self->updateControls();
        if (refresh) refresh();
    });
}

std::optional<std::string> VideoCapture::lastMoviePath() const {
    std::lock_guard guard(sessionLock_);
    return lastMoviePath_;
}

std::optional<std::string> VideoCapture::lastStillPath() const {
    std::lock_guard guard(sessionLock_);
    return lastStillPath_;
}

// Not null from the start of a recording until the finish report, thus also while the file is
// being saved. Callers use it to mean "recording or saving".
Ref<MovieExporter> VideoCapture::exporter() const {
    std::lock_guard guard(sessionLock_);
    return sessionExporter_;
}

bool VideoCapture::cannotRecordMainOutput() const {
    const auto name = rTap_ ? rTap_->desiredName() : std::nullopt;
    // Only the main output depends on the canvas being rendered; other taps can still be recorded
    // with the flag set. The desired name is compared, so the answer does not wait for the tap to
    // be connected.
    return RenderSettings::skipCanvasRenderFlag() && name && *name == kMainOutput;
}

void VideoCapture::canvasConditionChanged() {
    if (objectDeleted()) return;
    if (cannotRecordMainOutput()) {
        if (status_.load() == kRecording) stopRecording();
        // Replaces the saving text that stopRecording has just set; the finish report works out
        // the status afresh.
        setStatus(kCantRecord, std::string(kCantText));
    } else if (status_.load() == kCantRecord) {
        // Only the can't-record state is lifted, so a waiting, saving or failed status keeps its
        // text.
        setStatus(kReady, std::string(kReadyText));
    }
}

void VideoCapture::tapReceiveChanged(KXTapReceive&) {
    if (objectDeleted()) return;
    if (cannotRecordMainOutput()) {
        // A running recording is not ended by a change of tap, and its status is left alone.
        if (status_.load() != kRecording) setStatus(kCantRecord, std::string(kCantText));
    } else if (status_.load() == kCantRecord) {
        setStatus(kReady, std::string(kReadyText));
    }
}

// ---- the record toggle

void VideoCapture::recButtonUsed(bool on) {
    if (objectDeleted()) return;
    toggleOn_.store(on);
    // Checked for "on" only, so a recording can still be stopped after its folder has gone.
    if (on && !opts_->chosenExportDirIsUsable()) {
        setToggle(false, toggleEnabled_.load());
        folderAlert(*opts_);
        return;
    }
    // The decision is made under the lock and carried out after it, because startRecording,
    // stopOnNextFrame and setStatus each take the lock themselves.
    bool start = false, stop = false;
    std::optional<std::pair<int64_t, std::optional<std::string>>> newStatus;
    {
        std::lock_guard guard(sessionLock_);
        const int64_t st = status_.load();
        // While a file is being saved, or the canvas is skipped, a press has no effect and the
        // toggle goes back to off. The pending waits are tested before the quantise flag, so that
        // a press during a wait cancels it and does not begin another.
        if (sessionProcessingFlag_ || st == kCantRecord) {
            toggleOn_.store(false);
        } else if (sessionQuantWaitToStart_ && !on) {
            // Switched off before the trigger came: the start is called off and nothing has been
            // written.
            sessionQuantWaitToStart_ = false;
            newStatus = {kReady, std::string(kReadyAfterText)};
        } else if (sessionQuantWaitToStop_ && on) {
            // Switched on again before the trigger came: the stop is called off and the same movie
            // goes on.
            sessionQuantWaitToStop_ = false;
            newStatus = {kRecording, std::nullopt};
        } else if (sessionQuantizeFlag_) {
            // With quantising on, a press just notes the wish. The first press waits, the trigger
            // starts the recording, the next press waits again, and the trigger stops it.
            // quantTriggerFired carries this out, or quantizeButtonUsed when quantising is
            // switched off meanwhile.
            if (on && !sessionExporter_) {
                sessionQuantWaitToStart_ = true;
                newStatus = {kQuantWaitStart, std::string("Quant.- Waiting to Start...")};
            } else if (!on && sessionExporter_) {
                sessionQuantWaitToStop_ = true;
                newStatus = {kQuantWaitStop, std::string("Quant.- Waiting to Stop...")};
            }
        } else if (on) {
            // An "on" that arrives during a recording, such as from a repeated message, does not
            // start a second one.
            start = !sessionExporter_;
        } else {
            stop = sessionExporter_ != nullptr;
        }
    }
    if (newStatus) setStatus(newStatus->first, newStatus->second);
    if (start) startRecording();
    if (stop) stopOnNextFrame();
    refreshPanel();
}

// Called without sessionLock_, from the toggle or the quantise trigger. Everything that can fail
// is done on local values, and the session fields are written after the exporter has accepted the
// file, so a failed start leaves no half-made session.
void VideoCapture::startRecording() {
    if (objectDeleted() || !rTap_) return;
    const auto path = createUniqueMoviePath();
    MovieVideoSettings video = opts_->createVideoExportSettings();
    // The tap's own size needs a tap with a frame; the receiver's fallback size is no frame.
    gfx::Size size = opts_->res();
    if (opts_->nativeRes()) {
        Ref<KXBuffer> latest = rTap_->sender() ? rTap_->allocAndSafelyGetBuffer() : nullptr;
        // A size of zero is refused by the check before the exporter starts, so a tap without a
        // frame ends in the failed status.
        size = latest ? latest->srcRect().size : gfx::Size{};
    }
    video.width = int(size.width);
    video.height = int(size.height);
    // Zero stands for no throttling here and below.
    const double throttle = opts_->throttleFPS() ? opts_->fps() : 0;
    // The canvas's tap is recorded on the grid of the canvas's own rate.
    const Ref<KXTapSend> source = rTap_->sender();
    const bool canvasTap = source && source->type() == KXTapTypeCanvas;
    const Ref<RenderContext> canvas = canvasTap ? RenderContext::current() : nullptr;
    // A tap other than the canvas's, or a canvas that reports no rate, falls back to the default
    // canvas rate.
    const double canvasRate = canvas && canvas->nominalRenderingFPS() > 0 ? canvas->nominalRenderingFPS()
                                                                          : RenderSettings::defaultCanvasFPS();
    const double rate = throttle > 0 ? throttle : canvasRate;
    // A throttle of 30 gives 3000. The cap of 100000 corresponds to 1000 fps, and a rate that is
    // not finite becomes 0, which is refused below; converting it to an integer directly would be
    // undefined.
    video.timescale = int32_t(std::isfinite(rate) ? std::min(rate * 100, 1e5) : 0);

    std::optional<MovieAudioSettings> audio;
    if (opts_->audio()) {
        Ref<KXAudioDevice> device;
        {
            std::lock_guard guard(sessionLock_);
            device = boundAudioDevice_;
        }
        // Without a usable device the movie is still recorded, only without a sound track, and
        // detailString then says "no audio input".
        if (device && device->sampleRate() > 0 && device->inputChannelCount() > 0) {
            audio = opts_->createAudioExportSettings();
            audio->sampleRate = int(device->sampleRate());
            // The file's channel count may be lower than the device's, as the format limits it.
            audio->channels = writtenChannelCount(audio->format, device->inputChannelCount());
        } else {
            KXLog("\t\terr: audio device was nil in %s", "-[VideoCapture _startRecording]");
        }
    }

    auto e = MovieExporter::make();
    e->setDelegate(std::static_pointer_cast<MovieExporterDelegate>(selfRef<VideoCapture>()));
    // A path, a size of at least 1 x 1 (a tap with no frame yet has none), a timescale of at
    // least 1 and a reported success, else the recording failed.
    const bool started = path && video.width >= 1 && video.height >= 1 && video.timescale >= 1 &&
                         e->startExportingToFile(*path, audio, video);
    if (!started) {
        KXLog("\t\terr: couldn't start recording %s (%d x %d)", path.value_or("(no path)").c_str(), video.width,
              video.height);
        // Off but enabled, so the user can try again.
        setToggle(false, true);
        setStatus(kFailed, std::string(kFailedText));
        return;
    }
    {
        std::lock_guard guard(sessionLock_);
        // From here the tap and audio callbacks accept data. The fields below are written under
        // the same lock, so no callback sees some of them from the last session.
        sessionExporter_ = e;
        // Zero of the session's time; frame and sound times are both counted from here, which
        // keeps them in step.
        sessionStart_ = clockNow();
        sessionTimescale_ = video.timescale;
        sessionRecEveryFrame_ = throttle <= 0;
        // Kept because frames are read back at the size the file was opened with, even if the
        // tap's size changes later.
        sessionSize_ = {double(video.width), double(video.height)};
        // A value of -1 means "none yet" for the time, the grid start and the slot; the first
        // frame gets slot 0, which passes the test for being later than the last.
        lastStopwatchTime_ = -1;
        gridStart_ = -1;
        gridOrigin_ = 0;
        lastSlot_ = -1;
        canvasRate_ = canvasRate > 0 && std::isfinite(canvasRate) ? canvasRate : rate;
        // Gaps count as late canvas frames only if the canvas can fill each slot. With a throttle
        // of 120 on a 60 fps canvas the slots run 0, 2, 4, and each gap would wrongly count as a
        // drop. The factor lets small differences between the rates pass.
        sessionCountsCanvasDrops_ = canvasTap && rate <= canvasRate_ * 1.001;
        // Refreshes run on the steady clock; a recording clock of its own keeps its periods.
        sessionRefreshGrid_ = sessionCountsCanvasDrops_ && !recordingClock.installed();
        stopOnNextFrame_ = false;
        lastMoviePath_ = path;
        sessionAudio_ = audio.has_value();
        audioCutoff_.reset();
    }
    framesWritten_.store(0);
    readbackDrops_.store(0);
    exporterDrops_.store(0);
    canvasDrops_.store(0);
    if (auto view = statusView()) view->setSMPTE(0, 0, 0, 0);
    setToggle(true, true);
    setStatus(kRecording, std::nullopt);
    // Every-frame delivery is asked for once the session is ready, and is given up again when the
    // exporter reports the end.
    rTap_->setWantsEveryFrame(true);
}

void VideoCapture::stopOnNextFrame() {
    uint64_t generation;
    {
        std::lock_guard guard(sessionLock_);
        if (!sessionExporter_) return;
        // Sound ends at the first stop request, not when the last frame comes; later requests do
        // not move it.
        if (!audioCutoff_) audioCutoff_ = (clockNow() - sessionStart_);
        // A second request while the first still waits stops at once; generation 0 marks that
        // case.
        if (stopOnNextFrame_) {
            generation = 0;
        } else {
            stopOnNextFrame_ = true;
            generation = ++stopGeneration_;
        }
    }
    if (generation == 0) {
        stopRecording();
        return;
    }
    // The stop follows the next written frame, or this timer when none arrives.
    WeakRef<VideoCapture> weak = selfRef<VideoCapture>();
    dispatch::after(kStopBackupSeconds, dispatch::main(), [weak, generation] {
        auto s = weak.lock();
        if (!s) return;
        bool pending;
        {
            std::lock_guard guard(s->sessionLock_);
            // The timer acts only for its own request. If request 4 was met by a frame and a new
            // recording is now waiting on request 5, timer 4 finds 5 and leaves that recording
            // alone.
            pending = s->stopOnNextFrame_ && s->stopGeneration_ == generation;
        }
        if (pending) s->stopRecording();
    });
}

// Frame callback, timer, toggle and deletion may all end up here, even at the same time. The
// processing flag lets one of them through and turns away further frames; sessionExporter_ stays
// set until the finish report.
void VideoCapture::stopRecording() {
    Ref<MovieExporter> e;
    {
        std::lock_guard guard(sessionLock_);
        stopOnNextFrame_ = false;
        if (sessionExporter_ && !audioCutoff_) audioCutoff_ = (clockNow() - sessionStart_);
        if (sessionExporter_ && !sessionProcessingFlag_) {
            sessionProcessingFlag_ = true;
            e = sessionExporter_;
        }
    }
    if (!e) return;
    // Disabled while saving, since a press would be refused anyway.
    setToggle(toggleOn_.load(), false);
    setStatus(kSaving, std::string(kSavingText));
    // Delivery is switched off on the main thread, never inside the tap's own callback.
    WeakRef<VideoCapture> weak = selfRef<VideoCapture>();
    dispatch::asyncMainOrNow([weak] {
        // While the exporter is still set, the finish report does this instead. The test also
        // spares a new recording that began before this ran and needs its frames.
        if (auto s = weak.lock(); s && s->rTap_ && !s->exporter()) s->rTap_->setWantsEveryFrame(false);
    });
    // After the frames still being read back.
    readbackQueue_->async([e] { e->stopExporting(); });
}

// ---- frames (the tap's publishing thread)

std::array<int64_t, 4> VideoCapture::timecode(double t, double rate) {
    // The negated comparisons also catch NaN, which would pass a plain test for negative values.
    if (!(t >= 0) || !(rate > 0) || !std::isfinite(t)) return {0, 0, 0, 0};
    const double whole = std::floor(t);
    // Frames count from 1. For 3725.5 seconds at 30 fps the fraction gives 15 + 1 = 16, the 62
    // whole minutes split into 1 hour and 2 minutes, and 5 seconds remain: {1, 2, 5, 16}.
    const int64_t frames = int64_t(std::floor((t - whole) * rate)) + 1;
    const int64_t w = int64_t(whole);
    const int64_t totalMinutes = w / 60;
    return {(totalMinutes / 60) % 60, totalMinutes % 60, w % 60, frames};
}

void VideoCapture::tapReceivedNewFrame(KXTapReceive& receiver) {
    if (objectDeleted()) return;
    Ref<MovieExporter> e;
    double rate = 0;
    gfx::Size size;
    {
        std::lock_guard guard(sessionLock_);
        // A first look that saves taking the buffer when nothing is recording.
        if (!sessionExporter_ || sessionProcessingFlag_) return;
        e = sessionExporter_;
        size = sessionSize_;
    }
    // Taken first, so the frame is the one this call announces.
    Ref<KXBuffer> buffer = receiver.allocAndSafelyGetBuffer();
    if (!buffer) return;
    bool stopNow = false;
    double t = 0;
    {
        std::lock_guard guard(sessionLock_);
        // The lock was released while the buffer was taken, so the session may have ended or been
        // replaced; comparing the exporter ensures the frame goes to the movie it was meant for.
        if (sessionExporter_ != e || sessionProcessingFlag_) return;
        const double now = clockNow() - sessionStart_;
        // The rate as the file has it, including the cut to hundredths made in startRecording.
        rate = sessionTimescale_ / 100.0;
        // The canvas frame's time: the refresh it is shown at, when a display drives the
        // canvas (refreshes run on the steady clock, as the recording clock then does); else
        // when it is published. The nearest canvas period from the earliest frame seen is its
        // place, so a pass that comes late keeps it.
        const std::optional<gl::DisplayLinkTime> refresh =
            sessionRefreshGrid_ ? CanvasDisplayPtr::renderingOutputTime() : std::nullopt;
        // The host time is in nanoseconds on the steady clock; it becomes seconds since the
        // session began.
        const double shown = refresh && refresh->hostTime > 0 ? double(refresh->hostTime) * 1e-9 - sessionStart_ : now;
        // The first frame fixes two things: where the movie's grid begins in session time, and the
        // origin from which canvas periods are counted.
        if (gridStart_ < 0) {
            gridStart_ = now;
            gridOrigin_ = shown;
        }
        const double canvasFrames = double(std::llround((shown - gridOrigin_) * canvasRate_));
        // The origin moves back when a frame shows that earlier ones were late. At 60 fps, with a
        // first frame at 0.105 s and the next at 0.1167 s, the distance is 0.7 periods and rounds
        // to 1; the origin becomes 0.1167 - 0.0167 = 0.1 s. It never moves forward, so one late
        // frame cannot shift those after it.
        if (shown - gridOrigin_ < canvasFrames / canvasRate_) gridOrigin_ = shown - canvasFrames / canvasRate_;
        // Its slot: every canvas frame its own, or, throttled, the first canvas frame of each
        // period.
        const double position = canvasFrames * rate / canvasRate_;
        // Throttled to 30 on a 60 fps canvas, positions 0, 0.5, 1, 1.5 give slots 0, 0, 1, 1, and
        // the repeated ones are dropped below. The small addition keeps a position of 2.9999999
        // from falling into slot 2. Unthrottled, the position is rounded, as the two rates may
        // differ slightly.
        const int64_t slot = sessionRecEveryFrame_ ? std::llround(position) : int64_t(std::floor(position + 1e-6));
        // A slot is used at most once, so the times given to the exporter strictly increase.
        if (slot <= lastSlot_) return;
        // A step from slot 4 to slot 7 means 7 - 4 - 1 = 2 canvas frames did not come.
        if (lastSlot_ >= 0 && sessionCountsCanvasDrops_) canvasDrops_.fetch_add(slot - lastSlot_ - 1);
        lastSlot_ = slot;
        // Built from the slot, not from the arrival time, so the spacing is exact: at 60 fps slot
        // 30 lies half a second after the grid's start.
        t = gridStart_ + double(slot) / rate;
        // The read-back is not this thread's work: a frame that finds the queue full drops.
        if (framesInReadback_.load() >= kMaxFramesInReadback) {
            // lastSlot_ has already moved on, so this loss counts as a read-back drop and not
            // again as a late canvas. A pending stop is not met by a dropped frame; it waits for
            // the next one or the timer.
            readbackDrops_.fetch_add(1);
            return;
        }
        // Raised under the lock before the job is queued and lowered when the job is done, which
        // bounds the buffers held by waiting jobs.
        framesInReadback_.fetch_add(1);
        // The last frame's time serves as the movie's length when the clip's bars are worked out.
        lastStopwatchTime_ = t;
        stopNow = stopOnNextFrame_;
    }
    // The job holds the exporter and the buffer strongly, so both last until the frame is read,
    // but the recorder only weakly.
    readbackQueue_->async([weak = WeakRef<VideoCapture>(selfRef<VideoCapture>()), e, buffer, t, size]() mutable {
        Ref<VideoCapture> self = weak.lock();
        if (!self) return;
        readbackWillRun();
        self->frameNode_->setMaxOutputSize(size);
        std::optional<ReadbackBitmap> bitmap = self->frameNode_->allocBitmapRepForTexBuffer(buffer);
        // Let go before the frame is exported, so the texture is not held longer than the
        // read-back needs it.
        buffer.reset();
        if (bitmap && bitmap->width >= 1) {
            e->exportVideoFrame(frameOf(std::move(*bitmap)), t);
            // Counts frames handed to the exporter, which may still drop some itself.
            self->framesWritten_.fetch_add(1);
        } else {
            self->readbackDrops_.fetch_add(1);
        }
        // The exporter reports a running total, so it is stored and not added.
        self->exporterDrops_.store(e->framesDropped());
        self->framesInReadback_.fetch_sub(1);
    });
    const auto tc = timecode(t, rate);
    if (auto view = statusView()) view->setSMPTE(tc[0], tc[1], tc[2], tc[3]);
    // Comes after this frame was queued; the queue is serial, so the frame reaches the exporter
    // before stopExporting does.
    if (stopNow) stopRecording();
}

int64_t VideoCapture::framesDroppedByExporter() const {
    Ref<MovieExporter> e = exporter();
    // During a recording the exporter's own count is the freshest; afterwards the last stored one
    // remains for the status view.
    return e ? e->framesDropped() : exporterDrops_.load();
}

std::optional<std::string> VideoCapture::detailString() const {
    bool recording, soundInFile;
    Ref<KXAudioDevice> device;
    {
        std::lock_guard guard(sessionLock_);
        recording = sessionExporter_ != nullptr;
        soundInFile = sessionAudio_;
        device = boundAudioDevice_;
    }
    std::string text;
    const bool haveInput =
        recording ? soundInFile : device && device->sampleRate() > 0 && device->inputChannelCount() > 0;
    // During a recording it counts whether the file got a sound track, since a device plugged in
    // later does not add one; otherwise the bound device is looked at.
    if (opts_ && opts_->audio() && !haveInput) text = "no audio input";
    const int64_t canvas = framesDroppedByCanvas(), readback = framesDroppedInReadback(),
                  writer = framesDroppedByExporter();
    if (canvas + readback + writer > 0) {
        if (!text.empty()) text += ", ";
        // Three late canvas frames and two lost in the read-back give "5 dropped (canvas late,
        // read-back slow)".
        text += std::to_string(canvas + readback + writer) + " dropped (";
        std::string why;
        if (canvas) why = "canvas late";
        if (readback || writer) {
            if (!why.empty()) why += ", ";
            why += readback && writer ? "read-back, encoder/disk slow"
                   : readback         ? "read-back slow"
                                      : "encoder/disk slow";
        }
        text += why + ")";
    }
    if (text.empty()) return std::nullopt;
    return text;
}

// ---- exporter reports (any thread)

void VideoCapture::exporterFinishedWritingFile(MovieExporter& exporter, const std::string& path, int64_t status) {
    bool current = false;
    {
        std::lock_guard guard(sessionLock_);
        // A report from an exporter that is no longer the session's must not end a newer
        // recording.
        if (sessionExporter_.get() == &exporter) {
            current = true;
            // The final count is saved before the reference goes, as framesDroppedByExporter
            // relies on it from now on.
            exporterDrops_.store(exporter.framesDropped());
            sessionExporter_.reset();
            sessionProcessingFlag_ = false;
            stopOnNextFrame_ = false;
        }
    }
    if (!current) return;
    bool rebind;
    {
        std::lock_guard guard(sessionLock_);
        // A device change that came during the recording is carried out now. It has to follow the
        // clearing of sessionExporter_, or bindAudioSource would put it off again.
        rebind = std::exchange(rebindAfterRecording_, false);
    }
    WeakRef<VideoCapture> weak = selfRef<VideoCapture>();
    if (rebind)
        dispatch::asyncMainOrNow([weak] {
            if (auto s = weak.lock()) s->bindAudioSource();
        });
    dispatch::asyncMainOrNow([weak] {
        if (auto s = weak.lock(); s && s->rTap_) s->rTap_->setWantsEveryFrame(false);
    });
    setToggle(false, true);
    if (status == 0) {
        KXLog("Movie Recorder wrote %s", path.c_str());
        double length;
        {
            std::lock_guard guard(sessionLock_);
            length = lastStopwatchTime_;
        }
        // Off the writer's thread: a deletion or quit may be waiting for this report on main.
        Ref<VideoCapture> self = selfRef<VideoCapture>();
        // The strong reference keeps the recorder alive until the clip is filed.
        dispatch::async(dispatch::global(), [self, path, length] { self->fileIntoPage(path, true, length, true); });
        // Worked out afresh, because the canvas flag or the tap may have changed while recording.
        setStatus(cannotRecordMainOutput() ? kCantRecord : kReady,
                  std::string(cannotRecordMainOutput() ? kCantText : kReadyAfterText));
    } else {
        KXLog("\t\terr: recording %s failed (status %lld)", path.c_str(), static_cast<long long>(status));
        setStatus(kFailed, std::string(kFailedText));
    }
}

void VideoCapture::exporterReportsSlowDrive(MovieExporter&) {
    // Stored directly and not through setStatus, so the status text stays and the view shows the
    // warning. The recording itself goes on.
    status_.store(kSlowDrive);
    if (auto view = statusView()) view->setWarningString(std::string("ERROR: Dropping frames!"));
}

// ---- file names and stills

std::optional<std::string> VideoCapture::createUniqueMoviePath() const {
    if (objectDeleted() || !rTap_) return std::nullopt;
    // The connected tap's name goes into the file name, or the wanted name if there is none. With
    // neither there is no path, and the recording fails to start.
    const auto name = rTap_->name() ? rTap_->name() : rTap_->desiredName();
    if (!name) return std::nullopt;
    return recordingnames::uniquePath(opts_->exportDir(), *name, ".mov", std::time(nullptr));
}

std::optional<std::string> VideoCapture::createUniqueImagePath() const {
    if (objectDeleted() || !rTap_) return std::nullopt;
    const auto ext = recordingnames::imageExtension(opts_->imgCapFileType());
    const auto name = rTap_->name() ? rTap_->name() : rTap_->desiredName();
    // A file type without a known extension gives no path, so no still is written.
    if (!ext || !name) return std::nullopt;
    return recordingnames::uniquePath(opts_->exportDir(), *name, *ext, std::time(nullptr));
}

// Works beside a running recording: it uses the shared still node and not frameNode_, whose output
// size belongs to the recording.
void VideoCapture::imgCapButtonUsed() {
    if (objectDeleted() || !rTap_) return;
    if (!opts_->chosenExportDirIsUsable()) {
        KXLog("\t\terr: export folder is not usable in %s", "-[VideoCapture recButtonUsed:]");
        return;
    }
    Ref<KXBuffer> buffer = rTap_->allocAndSafelyGetBuffer();
    if (!buffer) return;
    std::optional<ReadbackBitmap> bitmap;
    {
        std::lock_guard guard(stillLock());
        stillNode()->setMaxOutputSize(opts_->nativeRes() ? buffer->srcRect().size : opts_->res());
        bitmap = stillNode()->allocBitmapRepForTexBuffer(buffer);
    }
    if (!bitmap) return;
    Ref<ui::Image> image =
        ui::Image::makeWithRGBA(bitmap->width, bitmap->height, bitmap->pixels.data(), bitmap->bytesPerRow);
    const auto path = createUniqueImagePath();
    if (!image || !path) {
        if (!image) KXLog("\t\tERR: img data nil in %s", "-[VideoCapture recButtonUsed:]");
        return;
    }
    // Written beside its final name and moved into place, so no half file is ever seen.
    const std::filesystem::path final(*path);
    // "/Movies/Tap.png" is first written as "/Movies/.Tap.part.png". Staying in the same folder
    // keeps the move on one volume, where it is a plain rename.
    const std::filesystem::path temp =
        final.parent_path() / ("." + final.stem().string() + ".part" + final.extension().string());
    bool ok = false;
    switch (opts_->imgCapFileType()) {
        case 1: ok = writeData(temp, image->jpegData(0.75)); break;
        case 2: ok = writeData(temp, image->pngData()); break;
        case 3:
            ok = imagewriter::writeTIFF(temp.string(), bitmap->width, bitmap->height, bitmap->pixels.data(),
                                        bitmap->bytesPerRow);
            break;
        // An unknown type leaves ok false and ends in the error branch.
        default: break;
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, final, ec);
    if (!ok || ec) {
        // Also run when the file was never created, which is no error for remove.
        std::filesystem::remove(temp, ec);
        KXLog("\t\tERR: could not write %s", path->c_str());
        return;
    }
    {
        std::lock_guard guard(sessionLock_);
        lastStillPath_ = path;
    }
    fileIntoPage(*path, false, 0, false);
}

std::optional<int32_t> VideoCapture::durationInBars(double seconds, double measureDuration) {
    // Written as negations so that NaN is refused along with zero and negative values.
    if (!(seconds > 0) || !(measureDuration > 0) || !std::isfinite(seconds) || !std::isfinite(measureDuration))
        return std::nullopt;
    // 7.9 seconds at 2 seconds a bar is 3.95 and gives 4; 0.3 seconds rounds to 0 and is raised to
    // 1. The upper limit keeps the conversion to 32 bits defined.
    return int32_t(std::clamp(std::round(seconds / measureDuration), 1.0, double(INT32_MAX)));
}

std::vector<Ref<KXFile>> VideoCapture::fileIntoPage(const std::string& path, bool movie, double seconds,
                                                    bool quantised) {
    if (!opts_->addToPage()) return {};
    Ref<KXMediaPage> page = targetPage();
    if (!page) return {};
    // The page's present count is the position, so the new clip goes to the end.
    std::vector<Ref<KXFile>> clips = page->doThreadedCreateClipsForPaths({path}, long(page->contentsCount()), false);
    if (clips.empty() || !clips.front()) return clips;
    const Ref<KXFile>& clip = clips.front();
    if (opts_->addEmptyFXChain()) clip->setAttribute(Value::dictionary(), "FXChain");
    // Movies are passed as quantised in any case, so the option decides. "qp" is set even without
    // a clock, "durInBars" only when a clock gives a usable bar length.
    if (movie && quantised && opts_->addQuantized()) {
        clip->setAttribute(Value(int64_t(1)), "qp");
        Ref<ClockPlugin> clock = ClockPlugin::firstClockPluginInstance();
        if (clock && clock->clockDS())
            if (auto bars = durationInBars(seconds, clock->clockDS()->measureDuration()))
                clip->setAttribute(Value(int64_t(*bars)), "durInBars");
    }
    // Sent after the attributes are set, so listeners see the finished clip.
    page->notifyDelegatesFileDidChange();
    return clips;
}

void VideoCapture::setPagePath(const std::optional<std::string>& path) {
    {
        std::lock_guard guard(sessionLock_);
        // Stored without checking; targetPage looks it up each time, so a path may be set before
        // its page is listed.
        pagePath_ = path;
    }
    refreshPanel();
}

std::optional<std::string> VideoCapture::pagePath() const {
    std::lock_guard guard(sessionLock_);
    return pagePath_;
}

// The chosen path wins if a live media page has it. Otherwise the first page is used, so removing
// the chosen page does not stop clips from being filed.
Ref<KXMediaPage> VideoCapture::targetPage(bool makeOne) const {
    Ref<KXPageController> pages = KXPageController::defaultController();
    if (!pages) return nullptr;
    if (auto path = pagePath())
        for (const Ref<KXFile>& f : pages->contents())
            if (f && !f->isDeleted() && f->filePath() == *path)
                if (auto page = std::dynamic_pointer_cast<KXMediaPage>(f)) return page;
    if (makeOne) return pages->firstPage();
    const std::vector<Ref<KXFile>> listed = pages->contents();
    // Looks at the first entry alone: null if the list is empty or that entry is not a media page.
    return listed.empty() ? nullptr : std::dynamic_pointer_cast<KXMediaPage>(listed.front());
}

void VideoCapture::fileDidChange(const Ref<KXFile>&) {
    if (!objectDeleted()) refreshPanel();
}

// ---- audio

int VideoCapture::writtenChannelCount(uint32_t format, uint32_t deviceChannels) {
    // Limited to 1 to 64 before the conversion, so a huge unsigned count cannot turn negative.
    const int n = std::max(1, int(std::min<uint32_t>(deviceChannels, 64)));
    // AAC is written as mono or stereo, so 6 channels become 2. ALAC keeps up to 8, and 12 become
    // 2. Other formats keep up to 16, so 32 become 16.
    if (format == VideoCaptureOptions::kAAC) return n < 2 ? 1 : 2;
    if (format == VideoCaptureOptions::kALAC) return n < 9 ? n : 2;
    return std::min(n, 16);
}

void VideoCapture::setAudioSourceName(const std::optional<std::string>& name) {
    {
        std::lock_guard guard(sessionLock_);
        // The name is kept even if no such device exists; a later device change tries it again.
        audioSrcName_ = name;
    }
    bindAudioSource();
}

std::optional<std::string> VideoCapture::audioSourceName() const {
    std::lock_guard guard(sessionLock_);
    return audioSrcName_;
}

void VideoCapture::bindAudioSource() {
    if (objectDeleted()) return;
    std::optional<std::string> name;
    Ref<KXAudioDevice> old;
    {
        std::lock_guard guard(sessionLock_);
        // A recording keeps its device; the change follows when it ends.
        if (sessionExporter_) {
            // Picked up by exporterFinishedWritingFile once the exporter is gone.
            rebindAfterRecording_ = true;
            return;
        }
        name = audioSrcName_;
        old = boundAudioDevice_;
    }
    // No input chosen yet: the default input, also one that appears after the recorder was made.
    if (!name) {
        const std::string input = KXAudioManager::defaultManager()->defaultInputDeviceName();
        if (!input.empty()) {
            std::lock_guard guard(sessionLock_);
            // The lock was released in between, so a name chosen meanwhile takes precedence.
            // Storing the default also fixes it: a later change of the system's default input does
            // not switch the recorder.
            if (!audioSrcName_) audioSrcName_ = input;
            name = audioSrcName_;
        }
    }
    Ref<KXAudioDevice> device = name ? KXAudioManager::defaultManager()->deviceNamed(*name) : nullptr;
    // Returns before touching the delegates, so a refresh with the same device does not register
    // the recorder twice. A name whose device is missing gives null here and releases the old
    // device.
    if (device == old) return;
    // Added and removed outside every lock: the device's thread takes its own while it delivers.
    if (old) old->removeRawInputDelegate(this);
    if (device)
        device->addRawInputDelegate(std::static_pointer_cast<KXAudioRawInputDeviceDelegate>(selfRef<VideoCapture>()));
    std::lock_guard guard(sessionLock_);
    boundAudioDevice_ = device;
}

void VideoCapture::audioDeviceDidReceiveSampleBuffer(KXAudioDevice&, const Ref<KXAudioBufferABL>& buffer) {
    if (objectDeleted() || !buffer || !buffer->bufferData() || buffer->numberOfSamples() == 0) return;
    const double rate = buffer->sampleRate();
    if (!(rate > 0)) return;
    Ref<MovieExporter> e;
    double t = 0;
    {
        std::lock_guard guard(sessionLock_);
        // The processing flag is not looked at: blocks from before the stop request may arrive
        // while the movie is being closed and are still passed on.
        if (!sessionExporter_ || !sessionAudio_) return;
        // The first sample's time on the recording's clock: the block ends now.
        t = (clockNow() - sessionStart_) - buffer->numberOfSamples() / rate;
        // 480 samples at 48000 Hz arriving at 2.00 s begin at 1.99 s. With a stop request at 1.995
        // s the whole block still goes in, with one at 1.99 s none of it does; blocks are not
        // split.
        if (audioCutoff_ && t >= *audioCutoff_) return;  // nothing after the stop request
        e = sessionExporter_;
    }
    // Called without the lock, so a slow exporter does not hold up the frame callback; the local
    // reference keeps it alive meanwhile.
    e->exportAudio(buffer->bufferData(), buffer->numberOfSamples(), int(buffer->numberOfChannels()), t);
}

// ---- quantising

bool VideoCapture::quantizing() const {
    std::lock_guard guard(sessionLock_);
    return sessionQuantizeFlag_;
}

// Switching off stores the trigger's settings and resets it, so a hidden trigger has no source to
// fire it. Switching on brings those settings back or, if there are none, listens to the downbeat
// of the first clock.
void VideoCapture::showQuantTrigger(bool on) {
    if (!on) {
        // Its own settings are kept aside while hidden; a default trigger keeps nothing.
        Value kept = quantTrigger_->defaultState() ? Value() : quantTrigger_->createSnapshot();
        {
            std::lock_guard guard(sessionLock_);
            sessionQuantTriggerSnapshot_ = kept;
        }
        quantTrigger_->resetToDefaultAndOutput(false);
        return;
    }
    Value kept;
    {
        std::lock_guard guard(sessionLock_);
        kept = sessionQuantTriggerSnapshot_;
    }
    if (kept.isDictionary()) {
        quantTrigger_->loadSnapshotAndOutput(kept, false);
        return;
    }
    Ref<ClockPlugin> clock = ClockPlugin::firstClockPluginInstance();
    // No clock and a clock without a downbeat source are treated alike: the trigger stays without
    // a receiver and can still be pressed by hand.
    const std::string path = clock ? clock->stringOfDownbeatDataSource() : std::string();
    if (path.empty()) {
        KXLog("\t\terr: no clock downbeat to quantise to in %s", "-[VideoCapture quantizeButtonUsed:]");
        return;
    }
    Ref<KXNodeReceiver> receiver = quantTrigger_->createNewReceiver();
    if (!receiver) return;
    receiver->setSrcString(path);
    receiver->setEnabled(true);
    receiver->setEchoAllowed(false);
}

void VideoCapture::quantizeButtonUsed(bool on) {
    if (objectDeleted()) return;
    bool was, startNow = false, stopNow = false;
    {
        std::lock_guard guard(sessionLock_);
        was = sessionQuantizeFlag_;
        sessionQuantizeFlag_ = on;
        if (!on) {
            // A start or stop still waiting for the trigger happens now, since no trigger will act
            // once quantising is off. At most one of the two is carried out.
            startNow = std::exchange(sessionQuantWaitToStart_, false);
            if (!startNow) stopNow = std::exchange(sessionQuantWaitToStop_, false);
        }
    }
    // Only on a real change: a second "off" would find the trigger already reset and replace its
    // kept settings with nothing.
    if (was != on) showQuantTrigger(on);
    if (startNow) startRecording();
    if (stopNow) stopOnNextFrame();
    refreshPanel();
}

void VideoCapture::quantTriggerFired() {
    if (objectDeleted()) return;
    bool start = false, stop = false;
    {
        std::lock_guard guard(sessionLock_);
        if (!sessionQuantizeFlag_) return;
        // Only a pending start or stop acts: an idle or running recording is left alone.
        if (sessionQuantWaitToStart_ && !sessionExporter_) {
            // Cleared under the lock together with the decision, so a trigger that fires twice in
            // quick succession acts once.
            sessionQuantWaitToStart_ = false;
            start = true;
        } else if (sessionQuantWaitToStop_ && sessionExporter_) {
            sessionQuantWaitToStop_ = false;
            stop = true;
        }
    }
    if ((start || stop) && !opts_->chosenExportDirIsUsable()) {
        folderAlert(*opts_);
        return;
    }
    if (start) startRecording();
    if (stop) stopOnNextFrame();
}
