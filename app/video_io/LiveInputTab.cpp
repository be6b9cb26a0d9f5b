#include "app/video_io/LiveInputTab.h"

#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"

namespace {
std::atomic<int> offMain{0};
}  // namespace

LiveInputTab::LiveInputTab(const Ref<LiveInput>& input, std::string fallbackTitle)
    : input_(input), fallback_(std::move(fallbackTitle)) {
    noteThread();
}

void LiveInputTab::noteThread() {
    if (!dispatch::isMainThread()) offMain.fetch_add(1);
}

int LiveInputTab::madeOrTornDownOffTheMainThread() { return offMain.load(); }

std::string LiveInputTab::title() const {
    Ref<LiveInput> input = liveInput();
    return input ? input->JEXOName() : fallback_;
}

void LiveInputTab::setInspected(bool inspected) {
    inspected_.store(inspected);
    if (inspected || dragTabWindow()) return;
    if (Ref<ui::View> content = contentView()) dispatch::asyncMainOrNow([content] { content->removeFromSuperview(); });
}

void LiveInputTab::postCloseWindowCallback() {
    if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance()) list->reloadLists();
}

void LiveInputTab::inspect() {
    Ref<InspectorObject> inspector = inspectorInstance();
    if (deleted() || !inspector) return;
    inspector->inspectThisObject(selfRef<Object>());
    inspector->refresh();
}

void LiveInputTab::prepareToBeDeleted() {
    if (deleted()) return;
    noteThread();
    if (inspected())
        if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->uninspectThisObject(selfRef<Object>());
    DragTabViewController::prepareToBeDeleted();
}

bool LiveInputTabInspector::refresh() {
    if (deleted()) return false;
    const bool result = DragTabViewControllerInspector::refresh();
    if (auto tab = std::dynamic_pointer_cast<LiveInputTab>(firstInspectedObject())) setName(tab->title());
    return result;
}

void LiveInputTabInspector::inspectThisObject(const Ref<Object>& object) {
    auto tab = std::dynamic_pointer_cast<DragTabViewController>(object);
    if (!tab || tab->dragTabWindow()) return;
    DragTabViewControllerInspector::inspectThisObject(object);
}
