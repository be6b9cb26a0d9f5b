/*
 * Samples render timings on a timer thread and keeps a short history per key for a graph view. The
 * loop calls timingCallback, which fetches the current canvas's timings and passes them to
 * takeSample; that updates history_ under historyLock_ and asks for a redraw on the main thread.
 * The view can read copies through keys and historyFor, so it needs no lock of its own. The
 * pop-up, Pause and Clear act through atomics or the same lock, and prepareToBeDeleted stops the
 * loop before the models are taken down.
 */
#include "app/plugins/utility/Performance.h"

#include <set>

#include "app/plugins/base/PluginKind.h"
#include "app/plugins/utility/PerformanceGraphView.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceRegistry.h"

JEXO_REGISTER_KIND(
    Performance, "KXPlugin", [] { return Performance::make(); },
    (ClassRegistry::Kind{std::nullopt, 190, PluginKind{{{190, "Performance"}}}}))

namespace {
// Puts the controls and the graph view over the plug-in's models and hands the view back to the
// plug-in for redraws. An owner of another class gets an empty list.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<Performance>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 420, 240);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // With a height of 240 the controls start at 214 and end at 236, while the graphs cover 0 to
    // 210, so the two do not overlap.
    const double y = frame.height() - 26;
    Ref<KXPopUpButton> type = KXPopUpButton::initShowing(gfx::Rect(4, y, 110, 22), plugin->typeModel());
    Ref<KXButton> pause = KXButton::initShowing(gfx::Rect(120, y, 70, 22), plugin->pauseModel());
    Ref<KXButton> clear = KXButton::initShowing(gfx::Rect(196, y, 60, 22), plugin->clearModel());
    clear->setPreventClickInspect(true);  // clearing leaves the inspectors as they are
    for (const Ref<ui::View>& v : std::vector<Ref<ui::View>>{type, pause, clear})
        v->setAutoresizingMask(ui::kViewMinYMargin);
    auto graphs = PerformanceGraphView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height() - 30));
    graphs->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    graphs->setPlugin(plugin);
    for (const Ref<ui::View>& v : std::vector<Ref<ui::View>>{graphs, type, pause, clear}) content->addSubview(v);
    plugin->setGraphView(graphs);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(Performance, buildPanel)

// The panel is built while the plug-in is made, so its models exist first.
Performance::Performance()
    : typeModel_(PopUpButtonUIObject::make()),
      pauseModel_(ButtonUIObject::make()),
      clearModel_(ButtonUIObject::make()) {}

Ref<Performance> Performance::make() {
    auto plugin = makePanel<Performance>();
    // The order matches Performance::Shown, because the selected index is stored as the time to
    // show: "Effects" at index 2 is Shown::Effects.
    for (const char* title : {"Total", "Source", "Effects"}) plugin->typeModel_->addItemWithTitle(std::string(title));
    // Selected before the action is bound, so making the plug-in does not run typePopUpButtonUsed;
    // shown_ already starts at 0.
    plugin->typeModel_->selectItemAtIndex(0, false);
    bindModelAction(plugin->typeModel_, plugin, [](Performance& p, PopUpButtonUIObject& m) {
        p.typePopUpButtonUsed(int(m.indexOfSelectedItem()));
    });
    plugin->pauseModel_->setButtonType(ButtonUIObject::kToggle);
    plugin->pauseModel_->setTitle("Pause");
    bindModelAction(plugin->pauseModel_, plugin,
                    [](Performance& p, ButtonUIObject& m) { p.pauseButtonUsed(m.boolValue()); });
    plugin->clearModel_->setTitle("Clear");
    bindModelAction(plugin->clearModel_, plugin, [](Performance& p, ButtonUIObject&) { p.clearButtonUsed(); });
    plugin->nameFromBase("Performance");
    // The loop gets a weak reference, so it does not keep the plug-in alive. It must exist before
    // setSampling below, which does nothing without it.
    plugin->timingThread_ = KXThreadLoop::initWithTimeInterval(kSamplingInterval, plugin->weakSelf<Performance>(),
                                                               [](Performance& p) { p.timingCallback(); });
    // Sampling starts with the plug-in: it is made to be looked at.
    plugin->setSampling(true);
    return plugin;
}

void Performance::prepareToBeDeleted() {
    if (gone_.exchange(true)) return;
    // gone_ is already set, so setSampling(true) can't start the loop again, and the wait ensures
    // that no sample is running when the models go. No lock is held here, because a sample in
    // progress may need historyLock_ to finish.
    if (timingThread_) timingThread_->stopAndWaitUntilDone();
    for (const Ref<KXUIObject>& model : models())
        if (model) model->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}

std::vector<Ref<KXUIObject>> Performance::models() const { return {typeModel_, pauseModel_, clearModel_}; }

void Performance::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    for (const Ref<KXUIObject>& model : models())
        if (model) model->setUIItemDescription(description);
}

void Performance::setSampling(bool on) {
    // Starting is refused once deletion has begun; stopping is still allowed then.
    if (!timingThread_ || (on && gone_.load())) return;
    if (on)
        timingThread_->start();
    else
        timingThread_->stopAndWaitUntilDone();
}

bool Performance::sampling() const { return timingThread_ && timingThread_->runLoop() != nullptr; }

void Performance::timingCallback() {
    if (gone_.load()) return;
    Ref<RenderContext> canvas = RenderContext::current();
    // Without a canvas the tick passes and the histories stay as they are.
    if (!canvas) return;
    takeSample(canvas->assembleTimingDescriptors());
}

void Performance::takeSample(const std::map<std::string, Ref<LayerTimingDescriptor>>& timings) {
    // An empty set of timings returns before the removal step below, so it does not wipe the
    // histories. While paused the loop keeps ticking, but its samples are dropped here.
    if (gone_.load() || timings.empty() || paused_.load()) return;
    bool keysChanged = false;
    {
        std::lock_guard guard(historyLock_);
        for (const auto& [key, descriptor] : timings) {
            // A key with a null descriptor gets no sample, yet it keeps its earlier history, since
            // the removal step looks only at whether the key is present.
            if (!descriptor) continue;
            auto [it, made] = history_.try_emplace(key);
            keysChanged |= made;
            // The newest sample goes to the back and the surplus leaves at the front: the 61st
            // sample pushes out the first. At 30 samples a second, 60 of them span two seconds.
            it->second.push_back(descriptor->times());
            while (it->second.size() > kHistoryLength) it->second.pop_front();
        }
        // A layer deleted or renamed loses its history.
        for (auto it = history_.begin(); it != history_.end();) {
            if (timings.count(it->first)) {
                ++it;
                continue;
            }
            // erase returns the iterator after the removed element; the erased one is no longer
            // valid, so it can't be advanced.
            it = history_.erase(it);
            keysChanged = true;
        }
    }
    // Counts once per sample however many keys came or went: going from A and B to B and C adds 1.
    if (keysChanged) ++rowReloads_;
    redrawPanel(keysChanged);
}

// The argument is unused; a change of keys is told through rowReloads_, which callers raise before
// they come here.
void Performance::redrawPanel(bool) {
    // One redraw waits for the main thread at a time; it shows the history as it is then.
    if (redrawPending_.exchange(true)) return;
    WeakRef<Performance> weak = selfRef<Performance>();
    dispatch::async(dispatch::main(), [weak] {
        auto p = weak.lock();
        if (!p) return;
        // Cleared before the view is marked, so a sample that arrives from here on can post the
        // next redraw.
        p->redrawPending_.store(false);
        if (auto view = p->graphView()) view->setNeedsDisplay(true);
    });
}

// The keys come in the map's sorted order, so a key's place does not depend on when it first
// appeared.
std::vector<std::string> Performance::keys() const {
    std::lock_guard guard(historyLock_);
    std::vector<std::string> out;
    for (const auto& [key, samples] : history_) out.push_back(key);
    return out;
}

// Returns a copy, oldest sample first, which later samples do not change. An unknown key gives an
// empty list and is not added to the history.
std::vector<LayerTimingDescriptor::Times> Performance::historyFor(const std::string& key) const {
    std::lock_guard guard(historyLock_);
    auto it = history_.find(key);
    return it == history_.end() ? std::vector<LayerTimingDescriptor::Times>{}
                                : std::vector<LayerTimingDescriptor::Times>(it->second.begin(), it->second.end());
}

void Performance::pauseButtonUsed(bool paused) {
    KXLog("%s", "-[Performance pauseButtonUsed:]");
    paused_.store(paused);
}

void Performance::clearButtonUsed() {
    {
        std::lock_guard guard(historyLock_);
        // A key comes back with its next sample, which counts as another change of keys; while
        // paused the history stays empty.
        history_.clear();
    }
    ++rowReloads_;
    redrawPanel(true);
}

void Performance::typePopUpButtonUsed(int index) {
    // An index outside 0 to 2 falls back to Total. Samples are stored whole, so the choice does
    // not touch the history and needs just a redraw.
    shown_.store(index >= 0 && index <= 2 ? index : 0);
    redrawPanel(false);
}

// Held weakly, so the plug-in does not keep the view alive; graphView returns null once it is
// gone, and redrawPanel checks for that.
void Performance::setGraphView(const Ref<PerformanceGraphView>& view) { graphView_ = view; }
Ref<PerformanceGraphView> Performance::graphView() const { return graphView_.lock(); }

// The controls are saved as their item snapshots, so that their receivers come back.
Value Performance::createSnapshot() {
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    for (const auto& [key, model] : keyedModels()) snap.set(key, model->createSnapshot());
    return snap;
}

void Performance::loadSnapshot(const Value& snap) {
    if (gone_.load() || snap.isNull()) return;
    KXPlugin::loadSnapshot(snap);
    // A value that is neither null nor a dictionary still reaches the base class, but the controls
    // are left alone.
    if (!snap.isDictionary() || !restoreContent()) return;
    // The type and Pause output their restored values, so that their actions run; Clear does not.
    for (const auto& [key, model] : keyedModels())
        if (snap[key].isDictionary()) model->loadSnapshotAndOutput(snap[key], model != clearModel_);
}

std::vector<std::pair<const char*, Ref<KXUIObject>>> Performance::keyedModels() const {
    // createSnapshot and loadSnapshot share these keys. Renaming one would leave that control
    // unrestored from snapshots saved under the old key.
    return {{"type", typeModel_}, {"pause", pauseModel_}, {"clear", clearModel_}};
}
