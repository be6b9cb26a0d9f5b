#include "app/plugins/utility/Performance.h"

#include <set>

#include "app/plugins/base/PluginKind.h"
#include "app/plugins/utility/PerformanceGraphView.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"

JEXO_REGISTER_KIND(
    Performance, "KXPlugin", [] { return Performance::make(); },
    (ClassRegistry::Kind{std::nullopt, 190, PluginKind{{{190, "Performance"}}}}))

namespace {
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<Performance>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 420, 240);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    WeakRef<Performance> weak = plugin;
    auto type = ui::PopUpButton::initWithFrame(gfx::Rect(4, frame.height() - 26, 110, 22));
    type->setAutoresizingMask(ui::kViewMinYMargin);
    type->addItemsWithTitles({"Total", "Source", "Effects"});
    type->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) p->typePopUpButtonUsed(int(b->indexOfSelectedItem()));
    }));
    auto pause = ui::Button::checkboxWithTitle("Pause", ui::Action([weak](Object* sender) {
                                                   auto* b = dynamic_cast<ui::Button*>(sender);
                                                   if (auto p = weak.lock(); p && b)
                                                       p->pauseButtonUsed(b->state() == ui::ControlState::On);
                                               }));
    pause->setFrame(gfx::Rect(120, frame.height() - 26, 70, 22));
    pause->setAutoresizingMask(ui::kViewMinYMargin);
    auto clear = ui::Button::buttonWithTitle("Clear", ui::Action([weak](Object*) {
                                                 if (auto p = weak.lock()) p->clearButtonUsed();
                                             }));
    clear->setFrame(gfx::Rect(196, frame.height() - 26, 60, 22));
    clear->setAutoresizingMask(ui::kViewMinYMargin);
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

Ref<Performance> Performance::make() {
    auto plugin = makePanel<Performance>();
    plugin->nameFromBase("Performance");
    plugin->timingThread_ = KXThreadLoop::initWithTimeInterval(kSamplingInterval, plugin->weakSelf<Performance>(),
                                                               [](Performance& p) { p.timingCallback(); });
    // Sampling starts with the plug-in: it is made to be looked at.
    plugin->setSampling(true);
    return plugin;
}

void Performance::prepareToBeDeleted() {
    if (gone_.exchange(true)) return;
    if (timingThread_) timingThread_->stopAndWaitUntilDone();
    KXPlugin::prepareToBeDeleted();
}

void Performance::setSampling(bool on) {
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
    if (!canvas) return;
    takeSample(canvas->assembleTimingDescriptors());
}

void Performance::takeSample(const std::map<std::string, Ref<LayerTimingDescriptor>>& timings) {
    if (gone_.load() || timings.empty() || paused_.load()) return;
    bool keysChanged = false;
    {
        std::lock_guard guard(historyLock_);
        for (const auto& [key, descriptor] : timings) {
            if (!descriptor) continue;
            auto [it, made] = history_.try_emplace(key);
            keysChanged |= made;
            it->second.push_back(descriptor->times());
            while (it->second.size() > kHistoryLength) it->second.pop_front();
        }
        // A layer deleted or renamed loses its history.
        for (auto it = history_.begin(); it != history_.end();) {
            if (timings.count(it->first)) {
                ++it;
                continue;
            }
            it = history_.erase(it);
            keysChanged = true;
        }
    }
    if (keysChanged) ++rowReloads_;
    redrawPanel(keysChanged);
}

void Performance::redrawPanel(bool) {
    // One redraw waits for the main thread at a time; it shows the history as it is then.
    if (redrawPending_.exchange(true)) return;
    WeakRef<Performance> weak = selfRef<Performance>();
    dispatch::async(dispatch::main(), [weak] {
        auto p = weak.lock();
        if (!p) return;
        p->redrawPending_.store(false);
        if (auto view = p->graphView()) view->setNeedsDisplay(true);
    });
}

std::vector<std::string> Performance::keys() const {
    std::lock_guard guard(historyLock_);
    std::vector<std::string> out;
    for (const auto& [key, samples] : history_) out.push_back(key);
    return out;
}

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
        history_.clear();
    }
    ++rowReloads_;
    redrawPanel(true);
}

void Performance::typePopUpButtonUsed(int index) {
    shown_.store(index >= 0 && index <= 2 ? index : 0);
    redrawPanel(false);
}

void Performance::setGraphView(const Ref<PerformanceGraphView>& view) { graphView_ = view; }
Ref<PerformanceGraphView> Performance::graphView() const { return graphView_.lock(); }

Value Performance::createSnapshot() {
    Value snap = KXPlugin::createSnapshot();
    return snap.isNull() ? Value::dictionary() : snap;
}

void Performance::loadSnapshot(const Value& snap) {
    if (gone_.load() || snap.isNull()) return;
    KXPlugin::loadSnapshot(snap);
}
