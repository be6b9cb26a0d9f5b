/*
 * Captures frames from an input tap into a list, plays them back on an output tap and shows the
 * list in an inspector. A received frame goes through the plug-in's addBuffer into the
 * VideoBufferArray, which then yields a new duration for the transport. In the other direction,
 * the render pass advances the transport, asks the array for the frame at that time and sets it on
 * the output tap. The array is the state shared by the receiving, rendering and main threads, so
 * its readers work on a copy of the list taken under its lock. The inspector edits the array
 * directly, and a rate change comes back to the plug-in through the timing handler. Once gone_ is
 * set, the frame, render and duration paths return early.
 */
#include "app/plugins/utility/VideoBufferPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/control/ground/ControlClock.h"
#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/PopUpModelTapPopUp.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

JEXO_REGISTER_KIND(
    VideoBufferPlugin, "KXPlugin", [] { return VideoBufferPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 130, PluginKind{{{130, "Video Buffer"}}}}))

namespace {
// The plug-ins the render pass walks: make() adds one when it is fully wired and
// prepareToBeDeleted takes it out. The list is created on first use.
const Ref<MutNRLockArray<VideoBufferPlugin>>& liveBuffers() {
    static const auto* list = weakregistry::make<VideoBufferPlugin>();
    return *list;
}

// Lays the panel out in two rows, the transport at the bottom and a 30-point strip with the tap
// menu and buttons above it. An owner of another type gives an empty panel.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<VideoBufferPlugin>(owner);
    if (!plugin) return {};
    const Ref<ui::View>& transport = plugin->transportControls()->uiView();
    const double transportHeight = transport ? transport->frame().height() : 0;
    // 400 is wide enough for the strip: the buttons start at x = 148, 202, 256 and 310, and the
    // last one ends at 310 + 88 = 398. Widening a button or adding one means raising this minimum
    // too.
    const double width = std::max(400.0, transport ? transport->frame().width() : 0);
    const gfx::Rect frame(0, 0, width, transportHeight + 30);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    if (transport) {
        transport->setFrameOrigin({0, 0});
        content->addSubview(transport);
    }
    const double y = transportHeight + 4;
    content->addSubview(KXPopUpButton::initShowing(gfx::Rect(4, y, 140, 22), plugin->tapPopUp()));
    double x = 148;
    for (const auto& [model, w] : {std::pair{plugin->recButton(), 50.0},
                                   {plugin->oneFrameButton(), 50.0},
                                   {plugin->clearBufferButton(), 50.0},
                                   {plugin->deleteLastFrameButton(), 88.0}}) {
        content->addSubview(KXButton::initShowing(gfx::Rect(x, y, w, 22), model));
        x += w + 4;
    }
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(VideoBufferPlugin, buildPanel)

// ---- frames

Ref<VideoBufferArrayItem> VideoBufferArrayItem::createWithBuffer(const Ref<KXBuffer>& buffer, double time) {
    // A missing buffer gives no item, which VideoBufferArray::addBuffer turns into false, so the
    // list holds no item without a frame.
    return buffer ? makeObject<VideoBufferArrayItem>(buffer, time) : nullptr;
}

Ref<VideoBufferArray> VideoBufferArray::make() { return makeObject<VideoBufferArray>(); }

Ref<InspectorObject> VideoBufferArray::inspectorInstance() const { return VideoBufferPluginInspector::shared(); }

bool VideoBufferArray::addBuffer(const Ref<KXBuffer>& buffer) { return addBuffer(buffer, controlclock::now()); }

bool VideoBufferArray::addBuffer(const Ref<KXBuffer>& buffer, double time) {
    Ref<VideoBufferArrayItem> item = VideoBufferArrayItem::createWithBuffer(buffer, time);
    if (!item) return false;
    bool kept = false;
    // The count check and the append share one write lock; otherwise two threads adding at once
    // could both see room for the last frame. Lowering maxBuffers below the current count drops
    // nothing, it just refuses new frames until enough have been removed.
    items_->writeLocked([&] {
        if (items_->count() >= size_t(maxBuffers())) return;
        items_->addObject(item);
        kept = true;
    });
    return kept;
}

void VideoBufferArray::clearBuffers() { items_->lockRemoveAllObjects(); }

// Where each frame plays, from the first: its capture time, or k / fps at a fixed rate.
std::vector<double> VideoBufferArray::playOffsets(const std::vector<Ref<VideoBufferArrayItem>>& items) const {
    std::vector<double> out;
    out.reserve(items.size());
    // Read once, so that a rate change from the inspector during the loop cannot mix two timings
    // in one result. At 25 fps frame 3 plays at 3 / 25 = 0.12 s, whatever its capture time. With
    // no items the loop does not run and front() is not touched.
    const double rate = fps();
    for (size_t k = 0; k < items.size(); ++k)
        out.push_back(rate > 0 ? double(k) / rate : items[k]->time() - items.front()->time());
    return out;
}

// The duration is the moment the last frame starts, with no time added for showing it: 120 frames
// at a fixed 30 fps last 119 / 30, about 3.97 s. None or one frame lasts 0.
double VideoBufferArray::durationInSeconds() const {
    const auto items = items_->lockCreateArrayCopy();
    return items.size() < 2 ? 0 : playOffsets(items).back();
}

Ref<KXBuffer> VideoBufferArray::bufferForTimeFromBegining(double t) const {
    // The copy keeps the choice consistent and its frames alive even if the buffer is cleared or
    // trimmed on another thread meanwhile.
    const auto items = items_->lockCreateArrayCopy();
    if (items.empty()) return nullptr;
    // Written as !(t > 0) so that a NaN time also gives the first frame. Past this line t is above
    // 0, and as the first offset is 0, the search below lands at index 1 or later and later - 1
    // cannot wrap.
    if (items.size() == 1 || !(t > 0)) return items.front()->buffer();
    const std::vector<double> offsets = playOffsets(items);
    if (t > offsets.back()) return items.back()->buffer();
    // The first frame playing after t; the one before it plays at or before t.
    const size_t later = size_t(std::upper_bound(offsets.begin(), offsets.end(), t) - offsets.begin());
    const size_t earlier = later - 1;
    // The equality test must come before offsets[later] is read: when t equals the last offset,
    // later is one past the end. Among frames with the same offset, the last of them is taken.
    if (offsets[earlier] == t || interpolationMode() == kHoldPrevious) return items[earlier]->buffer();
    const double p = offsets[earlier], o = offsets[later];
    // With offsets 0, 0.1 and 0.3, t = 0.25 lies between 0.1 and 0.3; it is 0.15 past the earlier
    // frame, more than half the gap of 0.2, so the later frame shows. At t = 0.15 the distance is
    // 0.05 and the earlier one stays.
    return t - p > (o - p) / 2 ? items[later]->buffer() : items[earlier]->buffer();
}

// These are capture times even when a fixed rate is set, unlike playOffsets, which playback and
// the duration use.
std::vector<double> VideoBufferArray::frameTimes() const {
    const auto items = items_->lockCreateArrayCopy();
    std::vector<double> out;
    for (const auto& item : items) out.push_back(item->time() - items.front()->time());
    return out;
}

void VideoBufferArray::removeFramesAtIndexes(const std::vector<size_t>& rows) {
    items_->writeLocked([&] {
        std::vector<size_t> sorted = rows;
        // Highest row first, since a removal shifts the frames after it: for rows 1 and 3, taking
        // out 3 leaves row 1 where it was. The rows must be distinct, as a repeated one would take
        // the frame that moved into its place. Rows past the end are skipped, which covers a
        // selection older than the list.
        std::sort(sorted.rbegin(), sorted.rend());
        for (size_t row : sorted)
            if (row < items_->count()) items_->removeObjectAtIndex(long(row));
    });
}

void VideoBufferArray::setMaxBuffers(int32_t n) { maxBuffers_.store(std::clamp(n, 1, kMostFrames)); }

// Infinite and NaN rates leave the old value and call no handler. A negative rate becomes 0, which
// means playing at the capture times. The new rate is stored before the handler runs, because the
// handler leads to a duration computed from it.
void VideoBufferArray::setFps(float fps) {
    if (!std::isfinite(fps)) return;
    fps_.store(std::max(0.0f, fps));
    notifyTimingChanged();
}

// The clamp also covers a pop-up with nothing selected: an index of -1 becomes kNearest.
void VideoBufferArray::setInterpolationMode(int32_t mode) {
    interpolationMode_.store(std::clamp(mode, int32_t(kNearest), int32_t(kHoldPrevious)));
}

void VideoBufferArray::setTimingChangeHandler(std::function<void()> handler) { timingChanged_.set(std::move(handler)); }

void VideoBufferArray::notifyTimingChanged() {
    // The handler is taken out of the locked value first and called on that copy, so it may
    // replace the handler itself.
    if (std::function<void()> handler = timingChanged_.get()) handler();
}

// ---- plug-in

VideoBufferPlugin::VideoBufferPlugin()
    : transport_(KXTransportControls::make()),
      rTap_(KXTapReceive::initWithTapNamed(std::nullopt)),
      tapPopUp_(PopUpButtonUIObject::make()),
      buffers_(VideoBufferArray::make()),
      recButton_(ButtonUIObject::makeToggle("Rec")),
      oneFrameButton_(ButtonUIObject::make()),
      clearBufferButton_(ButtonUIObject::make()),
      deleteLastFrameButton_(ButtonUIObject::make()) {
    for (const auto& [b, title] :
         {std::pair{oneFrameButton_, "Grab"}, {clearBufferButton_, "Clear"}, {deleteLastFrameButton_, "Delete Last"}}) {
        b->setButtonType(ButtonUIObject::kMomentary);
        b->setTitle(title);
        // The buffer and the inspector change on the main thread.
        b->setTriggerOnMain(true);
    }
    transport_->setTimeMode(0);
}

// Delegates, actions and weak references need a Ref to the finished object, so the wiring is done
// here and not in the constructor.
Ref<VideoBufferPlugin> VideoBufferPlugin::make() {
    auto plugin = makePanel<VideoBufferPlugin>();
    plugin->inspectButtonVisibility_ = true;
    plugin->nameFromBase("Video Buffer");
    plugin->rTap_->setPopUpButtonMode(0);
    // The receiver keeps the tap menu filled and takes the choice.
    plugin->tapAdapter_ = PopUpModelTapPopUp::initWithModel(plugin->tapPopUp_);
    plugin->rTap_->setPopUpButton(plugin->tapAdapter_);
    plugin->rTap_->setDelegate(plugin);
    plugin->rTap_->setWantsEveryFrame(true);
    plugin->rTap_->_updatePopUpButtonNow();
    plugin->transport_->setDelegate(plugin);
    bindModelAction(plugin->recButton_, plugin, [](VideoBufferPlugin& p, ButtonUIObject&) { p.recButtonUsed(); });
    bindModelAction(plugin->oneFrameButton_, plugin,
                    [](VideoBufferPlugin& p, ButtonUIObject&) { p.grabOneBufferButtonUsed(); });
    bindModelAction(plugin->clearBufferButton_, plugin,
                    [](VideoBufferPlugin& p, ButtonUIObject&) { p.clearBufferButtonUsed(); });
    // Comes after the naming above, because the output tap takes the plug-in's name and an empty
    // name makes no tap.
    plugin->makeOutputTap();
    // The handler is stored in the array, which the plug-in owns; a strong reference here would
    // form a cycle and keep both alive.
    WeakRef<VideoBufferPlugin> weak = plugin;
    plugin->buffers_->setTimingChangeHandler([weak] {
        if (auto p = weak.lock()) p->updateTransportDuration();
    });
    // Added last, so the render thread does not meet a plug-in that is still being wired.
    liveBuffers()->lockAddObject(plugin);
    return plugin;
}

void VideoBufferPlugin::prepareToBeDeleted() {
    // The exchange lets the first call alone do the teardown, and makes frame, render and duration
    // callbacks already on their way return early.
    if (gone_.exchange(true)) return;
    // Leaving the list keeps later render passes from picking the plug-in up. A pass that has
    // already copied the list still holds it and is stopped by gone_.
    weakregistry::leave(liveBuffers(), this);
    if (buffers_->inspected()) VideoBufferPluginInspector::shared()->uninspectThisObject(buffers_);
    rTap_->setPopUpButton(nullptr);
    rTap_->prepareToBeDeleted();
    tapPopUp_->prepareToBeDeleted();
    Ref<KXTapSend> tap;
    {
        // The tap is moved out under the lock and torn down after it is released, so tapLock_ is
        // not held during the call into the tap. From here on sTap() answers null.
        std::lock_guard guard(tapLock_);
        tap.swap(sTap_);
    }
    if (tap) tap->prepareToBeDeleted();
    transport_->prepareToBeDeleted();
    for (const auto& b : {recButton_, oneFrameButton_, clearBufferButton_, deleteLastFrameButton_})
        b->prepareToBeDeleted();
    buffers_->clearBuffers();
    KXPlugin::prepareToBeDeleted();
}

void VideoBufferPlugin::makeOutputTap() {
    const std::string name = pluginName();
    // The lock covers both the test and the creation, so two callers cannot make two output taps.
    // If the name is taken, the plug-in stays without one and a later setPluginName tries again.
    std::lock_guard guard(tapLock_);
    // No output tap while another tap bears the name.
    if (sTap_ || name.empty() || KXTapSend::findTapNamed(name)) return;
    sTap_ = KXTapSend::initWithNamePluginPtr(name, selfRef<Object>());
}

Ref<KXTapSend> VideoBufferPlugin::sTap() const {
    std::lock_guard guard(tapLock_);
    return sTap_;
}

void VideoBufferPlugin::setPluginName(const std::string& name) {
    // The base class goes first, because the code below reads pluginName() back: the tap gets the
    // name the base settled on, not necessarily the one passed in.
    KXPlugin::setPluginName(name);
    // The output tap follows the plug-in's name, so that the old name is free for another.
    if (Ref<KXTapSend> tap = sTap())
        tap->setName(pluginName());
    else if (!gone_.load())
        makeOutputTap();
}

Value VideoBufferPlugin::createSnapshot() {
    Value s = KXPlugin::createSnapshot();
    if (objectDeleted()) return s;
    if (Value transport = transport_->createSnapshot(); transport.isDictionary()) s.set("transport", transport);
    s.set("tapPopUpButton", rTap_->createSnapshot());
    for (const auto& [key, b] : itemButtons()) s.set(key, b->createSnapshot());
    return s;
}

// One table for saving, loading, descriptions and teardown-independent lookups of the buttons: the
// same key is written and read, and changing one here makes older snapshots lose that button's
// state.
std::vector<std::pair<const char*, Ref<ButtonUIObject>>> VideoBufferPlugin::itemButtons() const {
    return {{"recButton", recButton_},
            {"oneFrameButton", oneFrameButton_},
            {"clearBufferButton", clearBufferButton_},
            {"deleteLastFrameButton", deleteLastFrameButton_}};
}

void VideoBufferPlugin::loadSnapshot(const Value& snap) {
    KXPlugin::loadSnapshot(snap);
    // Without restoreContent() just the base part of the snapshot is applied. Parts absent from
    // the dictionary leave their control as it is.
    if (objectDeleted() || !snap.isDictionary() || !restoreContent()) return;
    if (snap["transport"].isDictionary()) transport_->loadSnapshot(snap["transport"]);
    if (snap["tapPopUpButton"].isDictionary()) rTap_->loadSnapshot(snap["tapPopUpButton"]);
    for (const auto& [key, b] : itemButtons())
        if (snap[key].isDictionary()) b->loadSnapshotAndOutput(snap[key], false);
    // A loaded project does not record.
    recButton_->setBoolValueAndOutput(false, false);
}

void VideoBufferPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (gone_.load()) return;
    tapPopUp_->setUIItemDescription(description);
    for (const auto& [key, b] : itemButtons()) b->setUIItemDescription(description);
}

// The inspector is given the frame array rather than the plug-in, so prepareToBeDeleted also takes
// the array, not itself, out of the inspector.
void VideoBufferPlugin::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    if (inspected)
        VideoBufferPluginInspector::shared()->inspectThisObject(buffers_);
    else
        VideoBufferPluginInspector::shared()->uninspectThisObject(buffers_);
}

// ---- rendering

void VideoBufferPlugin::renderAllVBPlugins() {
    // The list is copied under its lock and rendered after the lock is released, so plug-ins can
    // be added or removed during the pass. The strong references keep them alive until it ends.
    std::vector<Ref<VideoBufferPlugin>> plugins;
    liveBuffers()->lockForEach([&](const Ref<VideoBufferPlugin>& plugin) {
        plugins.push_back(plugin);
        return true;
    });
    for (const Ref<VideoBufferPlugin>& plugin : plugins) plugin->renderCallback();
    // One deleted meanwhile is held by this pass alone; its views go on the main thread.
    threadeddraw::releaseAfterPass(plugins);
}

void VideoBufferPlugin::renderCallback() {
    if (gone_.load()) return;
    // Time advances before the frame is chosen, so the output matches the play head of this pass
    // and not of the previous one.
    transport_->advanceTime();
    updateOutputBuffer();
}

void VideoBufferPlugin::updateOutputBuffer() {
    if (gone_.load()) return;
    // The time is narrowed to float just as updateTransportDuration narrows the duration. A play
    // head rounded slightly past the last offset still gets the last frame.
    Ref<KXBuffer> frame = buffers_->bufferForTimeFromBegining(float(transport_->currentTime()));
    Ref<KXTapSend> tap = sTap();
    // With an empty buffer there is no frame and nothing is set on the tap, so clearing the buffer
    // does not itself send a blank image.
    if (frame && tap) tap->setBuffer(frame);
}

// ---- recording

bool VideoBufferPlugin::recording() const { return recButton_->boolValue(); }

void VideoBufferPlugin::tapReceivedNewFrame(KXTapReceive& receiver) {
    // While not recording, the frame is not even fetched from the receiver.
    if (recording()) addBuffer(receiver.allocAndSafelyGetBuffer());
}

void VideoBufferPlugin::addBuffer(const Ref<KXBuffer>& buffer) {
    if (gone_.load() || !buffer) return;
    buffers_->addBuffer(buffer);
    // Tested after adding, so recording stops with the frame that fills the buffer: at a limit of
    // 120 the 120th frame turns Rec off, without waiting for a 121st. A frame that found the
    // buffer already full was dropped by the array.
    if (buffers_->bufferCount() >= size_t(buffers_->maxBuffers()) && recording()) {
        recButton_->setBoolValueAndOutput(false, false);
    }
    updateTransportDuration();
}

void VideoBufferPlugin::updateTransportDuration() {
    // Frames come on the publishing thread: the transport and its fields change on main, one
    // update pending at a time.
    if (durationUpdatePending_.exchange(true)) return;
    WeakRef<VideoBufferPlugin> weak = selfRef<VideoBufferPlugin>();
    dispatch::asyncMainOrNow([weak] {
        auto p = weak.lock();
        if (!p || p->gone_.load()) return;
        // Cleared before the duration is read. A frame arriving after the read can then queue
        // another update; clearing it afterwards would let that frame's request be swallowed and
        // leave the duration too short.
        p->durationUpdatePending_.store(false);
        const double duration = float(p->buffers_->durationInSeconds());
        // An empty buffer or a single frame has duration 0, which is not passed on: the transport
        // keeps the duration it had.
        if (duration > 0) p->transport_->setDurationInSeconds(duration);
        VideoBufferPluginInspector::shared()->setNeedsRefresh(true);
    });
}

void VideoBufferPlugin::recButtonUsed() {
    // The action also comes when Rec is switched off; the old frames are cleared just when
    // recording starts.
    if (gone_.load() || !recording()) return;
    if (buffers_->clearBufferOnRecord()) buffers_->clearBuffers();
    updateTransportDuration();
}

void VideoBufferPlugin::grabOneBufferButtonUsed() {
    if (gone_.load()) return;
    // Grabbing works whether or not Rec is on. Without a sender on the input tap there is no
    // frame, and the grab is logged and dropped.
    Ref<KXBuffer> frame = rTap_->sender() ? rTap_->allocAndSafelyGetBuffer() : nullptr;
    if (!frame) {
        KXLog("err: buffer was nil on %s", "-[VideoBufferPlugin grabOneBufferButtonUsed:]");
        return;
    }
    addBuffer(frame);
    // Shows the result at once instead of waiting for the next render pass; the frame chosen is
    // still the one at the play head, not necessarily the one just grabbed.
    updateOutputBuffer();
}

void VideoBufferPlugin::clearBufferButtonUsed() {
    buffers_->clearBuffers();
    VideoBufferPluginInspector::shared()->setNeedsRefresh(true);
}

// ---- inspector

Ref<VideoBufferPluginInspector> VideoBufferPluginInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<VideoBufferPluginInspector>([] {
        Ref<VideoBufferPluginInspector> i = makeObject<VideoBufferPluginInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Video Buffer Options");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void VideoBufferPluginInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, 220));
    // The controls belong to the inspector and hold these actions, so the actions refer back to it
    // weakly.
    WeakRef<VideoBufferPluginInspector> weak = selfRef<VideoBufferPluginInspector>();
    auto act = [weak](void (VideoBufferPluginInspector::*method)()) {
        return ui::Action([weak, method](Object*) {
            if (auto i = weak.lock()) ((*i).*method)();
        });
    };
    auto label = [&](const char* text, gfx::Rect r) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(r);
        pane->addSubview(l);
    };
    label("Max frames:", gfx::Rect(8, 192, 84, 20));
    maxFramesField_ = ui::TextField::initWithFrame(gfx::Rect(92, 192, 60, 20));
    maxFramesField_->setEditable(true);
    maxFramesField_->setAction(act(&VideoBufferPluginInspector::maxFramesFieldUsed));
    label("Rate:", gfx::Rect(8, 166, 40, 20));
    fpsPopUp_ = ui::PopUpButton::initWithFrame(gfx::Rect(52, 166, 104, 22));
    // The order matters: refresh and fpsPopUpButtonUsed treat index 0 as a rate of 0 and index 1
    // as a rate above 0.
    fpsPopUp_->addItemsWithTitles({"As recorded", "Fixed"});
    fpsPopUp_->setAction(act(&VideoBufferPluginInspector::fpsPopUpButtonUsed));
    fpsField_ = ui::TextField::initWithFrame(gfx::Rect(160, 166, 60, 20));
    fpsField_->setEditable(true);
    fpsField_->setAction(act(&VideoBufferPluginInspector::fpsFieldUsed));
    interpolationPopUp_ = ui::PopUpButton::initWithFrame(gfx::Rect(8, 140, 124, 22));
    // The selected index is stored directly as the interpolation mode, so the titles must keep the
    // order of the Interpolation values.
    interpolationPopUp_->addItemsWithTitles({"Nearest", "Previous"});
    interpolationPopUp_->setAction(act(&VideoBufferPluginInspector::interpolationPopUpButtonUsed));
    clearOnRecord_ = ui::Button::checkboxWithTitle("Clear on record",
                                                   act(&VideoBufferPluginInspector::clearBufferOnRecordButtonUsed));
    clearOnRecord_->setFrame(gfx::Rect(136, 140, 140, 20));
    for (const Ref<ui::View>& v :
         std::vector<Ref<ui::View>>{maxFramesField_, fpsPopUp_, fpsField_, interpolationPopUp_, clearOnRecord_})
        pane->addSubview(v);
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 8, 264, 124));
    scroll->setHasVerticalScroller(true);
    table_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, 264, 124));
    // objectValueForTableColumn matches the identifier of the index column and treats any other
    // column as the time. rows() relies on the order instead, index first and time second.
    for (auto [id, title, width] :
         {std::tuple{"bufferIndexCol", "Frame", 80.0}, {"bufferTimeCol", "Time (s)", 170.0}}) {
        auto column = ui::TableColumn::initWithIdentifier(id);
        column->setTitle(title);
        column->setWidth(width);
        column->setEditable(false);
        table_->addTableColumn(column);
    }
    table_->setDataSource(selfRef<VideoBufferPluginInspector>());
    table_->setDelegate(selfRef<VideoBufferPluginInspector>());
    scroll->setDocumentView(table_);
    pane->addSubview(scroll);
    pane->setObject(selfRef<VideoBufferPluginInspector>());
    setObjectView(pane);
}

bool VideoBufferPluginInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<VideoBufferArray> buffer = inspectedObject();
    if (!buffer) return result;
    maxFramesField_->setIntValue(buffer->maxBuffers());
    char text[32];
    // One decimal is for display: a rate of 29.97 shows as 30.0 while the array keeps 29.97, until
    // the field is used again.
    std::snprintf(text, sizeof text, "%.1f", double(buffer->fps()));
    fpsField_->setStringValue(text);
    fpsPopUp_->selectItemAtIndex(buffer->fps() > 0 ? 1 : 0);
    fpsField_->setHidden(!(buffer->fps() > 0));
    interpolationPopUp_->selectItemAtIndex(buffer->interpolationMode());
    clearOnRecord_->setState(buffer->clearBufferOnRecord() ? ui::ControlState::On : ui::ControlState::Off);
    table_->reloadData();
    return result;
}

// A size typed in the field: a whole number within 1 ... VideoBufferArray::kMostFrames ("-5" and
// 100000000 are held to the bounds); text that is no number is logged and changes nothing.
void VideoBufferPluginInspector::maxFramesFieldUsed() {
    Ref<VideoBufferArray> buffer = inspectedObject();
    if (!buffer || deleted()) return;
    const std::string typed = maxFramesField_->stringValue();
    const std::optional<double> n = mathexpr::evaluate(typed);
    if (!n) {
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[VideoBufferPluginInspector maxFramesFieldUsed:]",
              typed.c_str());
    } else {
        // Clamped while still a double, because converting a value beyond the int32_t range is
        // undefined. Rounding comes first: 2.6 gives 3, and 0.4 gives 0, which is then raised to
        // 1.
        buffer->setMaxBuffers(int32_t(std::clamp(std::round(*n), 1.0, double(VideoBufferArray::kMostFrames))));
    }
    setNeedsRefresh(true);
}

void VideoBufferPluginInspector::fpsFieldUsed() {
    Ref<VideoBufferArray> buffer = inspectedObject();
    if (!buffer || deleted()) return;
    const std::string typed = fpsField_->stringValue();
    if (const std::optional<double> fps = mathexpr::evaluate(typed))
        buffer->setFps(float(*fps));
    else
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[VideoBufferPluginInspector fpsFieldUsed:]",
              typed.c_str());
    // The refresh writes the rate in force back into the field, so rejected text disappears. A
    // typed -5 has become 0, so the menu goes to "As recorded" and the field is hidden.
    setNeedsRefresh(true);
}

void VideoBufferPluginInspector::fpsPopUpButtonUsed() {
    Ref<VideoBufferArray> buffer = inspectedObject();
    if (!buffer || deleted()) return;
    // Choosing "Fixed" sets 30 as the starting rate, replacing whatever was typed earlier; "As
    // recorded" is stored as 0. setFps then has the transport's duration updated through the
    // timing handler.
    buffer->setFps(fpsPopUp_->indexOfSelectedItem() == 0 ? 0 : 30);
    fpsField_->setHidden(fpsPopUp_->indexOfSelectedItem() == 0);
    setNeedsRefresh(true);
}

void VideoBufferPluginInspector::interpolationPopUpButtonUsed() {
    if (Ref<VideoBufferArray> buffer = inspectedObject(); buffer && !deleted())
        buffer->setInterpolationMode(int32_t(interpolationPopUp_->indexOfSelectedItem()));
}

void VideoBufferPluginInspector::clearBufferOnRecordButtonUsed() {
    if (Ref<VideoBufferArray> buffer = inspectedObject(); buffer && !deleted())
        buffer->setClearBufferOnRecord(clearOnRecord_->state() == ui::ControlState::On);
}

void VideoBufferPluginInspector::deleteSelectedRows() {
    Ref<VideoBufferArray> buffer = inspectedObject();
    if (!buffer || deleted()) return;
    // The selection is a std::set, which gives removeFramesAtIndexes the distinct rows it needs.
    // Negative rows are left out before the conversion to size_t, where they would turn into huge
    // indexes.
    const std::set<long>& selected = table_->selectedRowIndexes();
    std::vector<size_t> rows;
    for (long row : selected)
        if (row >= 0) rows.push_back(size_t(row));
    buffer->removeFramesAtIndexes(rows);
    table_->reloadData();
}

long VideoBufferPluginInspector::numberOfRowsInTableView(ui::TableView*) {
    Ref<VideoBufferArray> buffer = inspectedObject();
    return buffer ? long(buffer->bufferCount()) : 0;
}

Value VideoBufferPluginInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<VideoBufferArray> buffer = inspectedObject();
    if (!buffer || !column || row < 0) return Value();
    if (column->identifier() == "bufferIndexCol") return Value(std::to_string(row));
    // The frame count may have dropped since the table asked for it, so a row beyond the fresh
    // list shows 0 instead of reading past its end. The value is narrowed to float and printed
    // with six significant digits: a third of a second reads 0.333333.
    const std::vector<double> times = buffer->frameTimes();
    char text[32];
    std::snprintf(text, sizeof text, "%g", size_t(row) < times.size() ? double(float(times[size_t(row)])) : 0.0);
    return Value(std::string(text));
}

std::vector<std::pair<std::string, std::string>> VideoBufferPluginInspector::rows() const {
    // The data source methods are not const, but the two used here just read, so the cast changes
    // nothing in the inspector.
    auto* self = const_cast<VideoBufferPluginInspector*>(this);
    std::vector<std::pair<std::string, std::string>> out;
    const long n = self->numberOfRowsInTableView(table_.get());
    for (long row = 0; row < n; ++row) {
        ui::TableColumn* index = table_->tableColumns().size() > 0 ? table_->tableColumns()[0].get() : nullptr;
        ui::TableColumn* time = table_->tableColumns().size() > 1 ? table_->tableColumns()[1].get() : nullptr;
        out.emplace_back(self->objectValueForTableColumn(table_.get(), index, row).toString(),
                         self->objectValueForTableColumn(table_.get(), time, row).toString());
    }
    return out;
}
