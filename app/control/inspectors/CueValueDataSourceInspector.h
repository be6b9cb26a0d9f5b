#pragma once
// The class-wide inspector of cue data sources ("Cue Data Source Inspector"): the first
// inspected data source under its node name, with a possible-values tab and a data-sender
// tab. It shows one data source at a time; every refresh reloads the tab shown. Main thread.

#include "app/control/cues/CueValueDataSource.h"
#include "app/control/inspectors/CVDSInspectorValsController.h"
#include "app/control/inspectors/DataProviderSenderController.h"
#include "app/control/inspectors/MarkingInspector.h"
#include "app/foundation/controls/KXNSTabView.h"

class CueValueDataSourceInspector : public MarkingInspector {
public:
    static Ref<CueValueDataSourceInspector> make();
    // The one inspector, made on first use and installed in CueValueDataSource's class slot.
    static Ref<CueValueDataSourceInspector> install();

    void awakeFromNib() override;
    bool refresh() override;
    void tabViewElementChanged(Object* sender = nullptr);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_; }
    void setTablesNeedRefresh(bool flag);

    // Outlets.
    Ref<KXNSTabView> tabView;
    Ref<KXNSTableView> senderTable;
    Ref<DataProviderSenderController> senderController;
    Ref<CVDSInspectorValsController> valsController;

protected:
    CueValueDataSourceInspector();
    friend struct ::ObjectFactory;
    void markInspected(const Ref<Object>& object, bool inspected) override;
    void willChangeInspection() override { setTablesNeedRefresh(true); }
    // Closes any sender inspector opened from the data-sender tab.
    void didUninspect() override;

private:
    bool tablesNeedRefresh_ = true;
};
