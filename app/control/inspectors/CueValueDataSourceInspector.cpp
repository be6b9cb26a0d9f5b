/*
 * Loads the panel in two steps: a change of inspection sets tablesNeedRefresh_ and asks for a
 * refresh, and refresh() then has tabViewElementChanged() fill the tab on show. A change of tab
 * reaches that same method through the tab view's action. The first inspected object is looked up
 * again on each pass, so no data source is held here.
 */
#include "app/control/inspectors/CueValueDataSourceInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

void CueValueDataSourceInspector::markInspected(const Ref<Object>& obj, bool on) {
    if (auto d = std::dynamic_pointer_cast<CueValueDataSource>(obj)) d->setInspected(on);
}

void CueValueDataSourceInspector::didUninspect() {
    MIDISender::uninspectAll();
    OSCSender::uninspectAll();
    DMXSender::uninspectAll();
}

CueValueDataSourceInspector::CueValueDataSourceInspector() : MarkingInspector(true) {
    setWorkspaceInspector(true);
    setName("Cue Data Source Inspector");
}

Ref<CueValueDataSourceInspector> CueValueDataSourceInspector::make() {
    return makeElement<CueValueDataSourceInspector>();
}

Ref<CueValueDataSourceInspector> CueValueDataSourceInspector::install() {
    // The static's initialiser runs once, so later calls skip registration and hand back the same
    // object that the class slot's hook holds.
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
    // An empty inspection keeps the base class's result and leaves title and tables alone.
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
        // Rows are reloaded before the remembered row is selected, so the selection applies to the
        // present data source's rows; the push then shows that row's sender.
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
    // Only raising the flag asks for a refresh; lowering it just stores the value.
    if (flag) setNeedsRefresh(true);
}
