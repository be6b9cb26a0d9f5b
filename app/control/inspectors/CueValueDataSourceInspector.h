#pragma once
// The class-wide inspector of cue data sources ("Cue Data Source Inspector"): the first
// inspected data source under its node name, with a possible-values tab and a data-sender
// tab. It shows one data source at a time; every refresh reloads the tab shown. Main thread.

#include "app/control/cues/CueValueDataSource.h"
#include "app/control/inspectors/CVDSInspectorValsController.h"
#include "app/control/inspectors/DataProviderSenderController.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorObject.h"

class CueValueDataSourceInspector : public InspectorObject {
public:
    static Ref<CueValueDataSourceInspector> make();
    // The one inspector, made on first use and installed in CueValueDataSource's class slot.
    static Ref<CueValueDataSourceInspector> install();

    void awakeFromNib() override;
    bool refresh() override;
    void tabViewElementChanged(Object* sender = nullptr);
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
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

private:
    bool tablesNeedRefresh_ = true;
};
