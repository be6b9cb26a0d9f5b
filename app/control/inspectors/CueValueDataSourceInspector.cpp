#include "app/control/inspectors/CueValueDataSourceInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

namespace {
void mark(const Ref<Object>& obj, bool on) {
    if (auto d = std::dynamic_pointer_cast<CueValueDataSource>(obj)) d->setInspected(on);
}
// Closes any sender inspector opened from the data-sender tab.
void uninspectSenders() {
    MIDISender::uninspectAll();
    OSCSender::uninspectAll();
    DMXSender::uninspectAll();
}
}  // namespace

CueValueDataSourceInspector::CueValueDataSourceInspector() {
    setWorkspaceInspector(true);
    setName("Cue Data Source Inspector");
}

Ref<CueValueDataSourceInspector> CueValueDataSourceInspector::make() {
    return makeElement<CueValueDataSourceInspector>();
}

Ref<CueValueDataSourceInspector> CueValueDataSourceInspector::install() {
    static Ref<CueValueDataSourceInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        CueValueDataSource::inspectorSlot().set(std::make_shared<InspectorSlotHook<CueValueDataSourceInspector>>(i));
        return i;
    }();
    return instance;
}

void CueValueDataSourceInspector::awakeFromNib() {
    if (tabView) {
        tabView->setPreventClickInspect(true);
        tabView->setAction(ui::Action::bind(selfRef<CueValueDataSourceInspector>(),
                                            &CueValueDataSourceInspector::tabViewElementChanged));
    }
    InspectorObject::awakeFromNib();
}

bool CueValueDataSourceInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    const int count = countOfObjectsInInspector();
    if (count == 0) return result;
    if (count == 1)
        if (auto d = std::dynamic_pointer_cast<CueValueDataSource>(firstInspectedObject()))
            if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
                view->setRightJustifiedStringTitle(d->cueNodeName());
    if (tablesNeedRefresh_) tabViewElementChanged();
    return result;
}

void CueValueDataSourceInspector::tabViewElementChanged(Object*) {
    if (!std::dynamic_pointer_cast<CueValueDataSource>(firstInspectedObject()) || !tabView) return;
    if (tabView->selectedTabViewIndex() == 1) {
        if (senderTable) senderTable->reloadData();
        if (senderController) {
            senderController->popLatentTableSelectionIndex();
            senderController->pushTableSelectionToInspector();
        }
    } else if (tabView->selectedTabViewIndex() == 0 && valsController) {
        valsController->refresh();
    }
}

void CueValueDataSourceInspector::setTablesNeedRefresh(bool flag) {
    tablesNeedRefresh_ = flag;
    if (flag) setNeedsRefresh(true);
}

void CueValueDataSourceInspector::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    setTablesNeedRefresh(true);
    auto former = inspectedObjects()->lockCreateArrayCopy();
    InspectorObject::inspectThisObject(object);
    for (const auto& old : former)
        if (old != object) mark(old, false);
    mark(object, true);
}

void CueValueDataSourceInspector::inspectThisObjectToo(const Ref<Object>& object) { inspectThisObject(object); }

void CueValueDataSourceInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
    mark(object, false);
    uninspectSenders();
}

void CueValueDataSourceInspector::uninspectAll() {
    if (deleted()) return;
    setTablesNeedRefresh(true);
    auto former = inspectedObjects()->lockCreateArrayCopy();
    InspectorObject::uninspectAll();
    for (const auto& old : former) mark(old, false);
    uninspectSenders();
}
