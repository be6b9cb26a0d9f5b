/*
 * Connects an input's tab to the inspector of its kind and to the shared preview. Inspectors are
 * found through a table of getters indexed by kind, which the tab classes fill and inspect() uses
 * to empty the other kinds before showing its own. The input is held weakly, so title, refresh and
 * preview each cope with its absence. A tab in a window of its own stays out of the inspectors,
 * and the code asks dragTabWindow() wherever that matters.
 */
#include "app/video_io/LiveInputTab.h"

#include <mutex>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"

namespace {
using InspectorGetter = Ref<InspectorObject> (*)();
// A static inside a function is created at first use, so registrations made during static
// initialisation of other sources work in whatever order they run. The getter table relies on the
// same rule.
std::mutex& gettersLock() {
    static std::mutex lock;
    return lock;
}
std::atomic<int> offMain{0};
InspectorGetter& getterSlot(LiveInputKind kind) {
    static InspectorGetter getters[kLiveInputKindCount] = {};
    // The clamp keeps an out-of-range kind inside the table: 7 lands on the last slot, 4.
    return getters[std::clamp(int(kind), 0, kLiveInputKindCount - 1)];
}
}  // namespace

LiveInputTab::LiveInputTab(const Ref<LiveInput>& input, std::string unknownTitle)
    : kind_(input ? input->kind() : LiveInputKind::Capture), input_(input), unknownTitle_(std::move(unknownTitle)) {
    inspectButtonVisibility_ = false;
    noteThread();
}

void LiveInputTab::noteThread() {
    if (!dispatch::isMainThread()) offMain.fetch_add(1);
}

int LiveInputTab::madeOrTornDownOffTheMainThread() { return offMain.load(); }

std::string LiveInputTab::title() const {
    Ref<LiveInput> input = videoInput();
    return input ? input->JEXOName() : unknownTitle_;
}

void LiveInputTab::registerKindInspector(LiveInputKind kind, Ref<InspectorObject> (*getter)()) {
    std::lock_guard guard(gettersLock());
    getterSlot(kind) = getter;
}

Ref<InspectorObject> LiveInputTab::inspectorOfKind(LiveInputKind kind) {
    InspectorGetter getter;
    {
        std::lock_guard guard(gettersLock());
        // The getter is copied under the lock and called after its release. The mutex is not
        // recursive, so a getter that came back to this table would otherwise deadlock.
        getter = getterSlot(kind);
    }
    return getter ? getter() : nullptr;
}

void LiveInputTab::uninspectKindsOtherThan(std::optional<LiveInputKind> kept) {
    // With nullopt the first test is true for each kind, so all are emptied. Kinds without a
    // getter are passed over.
    for (int k = 0; k < kLiveInputKindCount; ++k)
        if (!kept || int(*kept) != k)
            if (Ref<InspectorObject> inspector = inspectorOfKind(LiveInputKind(k))) inspector->uninspectAll();
}

void LiveInputTab::refresh() {
    if (deleted()) return;
    Ref<LiveInput> input = videoInput();
    // The title is set even when the input has gone, which then shows the fallback; the kind's
    // controls are refreshed only while there is an input to read.
    setControllerTabTitle(title());
    if (inspected())
        if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->setNeedsRefresh(true);
    if (input) refreshControls();
}

void LiveInputTab::inspect() {
    Ref<InspectorObject> inspector = inspectorInstance();
    if (deleted() || !inspector) return;
    appservices::uninspectLowLevelUIItems();
    uninspectKindsOtherThan(kind_);
    // The other kinds are already empty here, so emptying this one too leaves no tab in any
    // registered inspector.
    if (dragTabWindow()) {
        // Its window shows it already.
        inspector->uninspectAll();
        return;
    }
    inspector->inspectThisObject(selfRef<Object>());
    // The refresh adds the pane to its chain quietly and may resize it; laid out now, it does not
    // wait over the other panes (with a frame an earlier chain gave it) for the manager's timer.
    inspector->refresh();
    InspectorChainManager::layOutChainViewsNow();
}

void LiveInputTab::uninspect() {
    if (!inspected()) return;
    if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->uninspectThisObject(selfRef<Object>());
}

void LiveInputTab::setInspected(bool inspected) {
    inspected_.store(inspected);
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    if (inspected) {
        preview->inspectThisObject(selfRef<Object>());
        return;
    }
    preview->uninspectThisObject(selfRef<Object>());
    // In a window the content has to stay where it is. Otherwise it leaves the inspector's view
    // tree on the main thread, and the lambda holds the view itself, so the tab may go first.
    if (dragTabWindow()) return;
    if (Ref<ui::View> content = contentView()) dispatch::asyncMainOrNow([content] { content->removeFromSuperview(); });
}

Ref<KXBuffer> LiveInputTab::previewBuffer() {
    Ref<LiveInput> input = videoInput();
    // Runs on the render pass, so the input and its tap are held by local references; a stop in
    // between cannot free them during the call. A stopped input normally has no tap and gives
    // nullptr.
    Ref<KXTapSend> tap = input ? input->sTap() : nullptr;
    return tap ? tap->allocAndSafelyGetBuffer() : nullptr;
}

void LiveInputTab::postCloseWindowCallback() {
    if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance()) list->refresh();
}

void LiveInputTab::releaseOnMain(std::vector<Ref<Object>> held) {
    if (dispatch::isMainThread()) return;  // released here, on return
    // Moving the vector into the lambda leaves this thread without references, so the queued
    // clear() lets go of them on the main thread.
    dispatch::async(dispatch::main(), [held = std::move(held)]() mutable { held.clear(); });
}

void LiveInputTab::prepareToBeDeleted() {
    if (deleted()) return;
    noteThread();
    // Done before the base tears the panel down, so the inspector is told to let go of a tab that
    // is still whole.
    uninspect();
    DragTabViewController::prepareToBeDeleted();
}

void LiveInputTabInspector::inspectThisObject(const Ref<Object>& object) {
    auto tab = std::dynamic_pointer_cast<DragTabViewController>(object);
    // An object that is not a drag tab gives a null cast and is ignored like a tab in a window.
    if (!tab || tab->dragTabWindow()) return;
    LayerWinUIControllerInspector::inspectThisObject(object);
}
