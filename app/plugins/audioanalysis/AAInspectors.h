#pragma once
// The audio analysis's two workspace inspectors. "Audio Analysis Inspector" shows a plug-in's
// options: input device, play-through, channel, and the filter list (renamed in place) with add,
// remove, autospace and reset. "Bandpass Filter Inspector" shows one band filter: four rows
// (Frequency, Width, Gain, Smoothing) with the value, its receiver's source path and whether the
// receiver is on; a click on a source cell's image picks the source from the node menu. Each
// inspector has one instance; both show one object at a time. Main thread.

#include "app/control/receivers/ReceiverSourceColumn.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"

class AAOptionsControllerInspector : public InspectorObject,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    static const Ref<AAOptionsControllerInspector>& instance();
    static Ref<AAOptionsControllerInspector> make();
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    void setTablesNeedRefresh() { tablesNeedRefresh_ = true, setNeedsRefresh(true); }
    void setUIItemDescription(const std::string& description) override;

    Ref<AudioAnalysisPlugin> inspectedPlugin() const;
    // Actions.
    void inputsMenuUsed(Object*);
    void outputsMenuUsed(Object*);
    void channelMenuUsed(Object*);
    void addButtonUsed(Object*);
    void removeButtonUsed(Object*);
    void autospaceButtonUsed(Object*);
    void resetToDefaultUsed(Object*);

    // Filters table.
    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView*) override;
    void pushTableSelectionToInspector();

    // Outlets, set by the interface.
    // Item controls ("... -> Input Device", "... -> Play-thru", "... -> Channel"); a click does
    // not inspect them.
    Ref<KXPopUpButton> inputsPopUpButton, playThruPopUpButton, channelSelectionPopUpButton;
    Ref<ui::TableView> filtersTable;
    // The filter list's add and remove: item controls, not inspected on a click, acting on the
    // main thread.
    Ref<KXButton> addButton, removeButton;

protected:
    AAOptionsControllerInspector();
    friend struct ::ObjectFactory;

private:
    void rebuildMenus(AudioAnalysisPlugin& p);
    bool tablesNeedRefresh_ = true;
    bool reloading_ = false;
};

class AABiquadDSInspector : public InspectorObject, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static const Ref<AABiquadDSInspector>& instance();
    static Ref<AABiquadDSInspector> make();
    // A shell's tear-down: the next shell's first filter shows its first setting again.
    static void forgetSelectedRow();
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;
    Ref<AABiquadDS> inspectedFilter() const;

    // Detect: the selected row's receiver learns its source from the next event of the kind the
    // detect-kind pop-up names (all, MIDI, OSC, DMX, key, button).
    void detectButtonUsed(Object*);

    long numberOfRowsInTableView(ui::TableView*) override { return 4; }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView*) override;
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& rect,
                  gfx::Context& ctx) override;
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override;
    // Made with the table: its "path" column's cells and their node menu.
    void installSourceColumn();

    Ref<ui::TableView> settingsTable;
    Ref<ReceiverSourceColumn> sourceColumn;
    // Item controls, not inspected on a click ("... -> Detect Kind" and the description itself);
    // Detect acts on the main thread.
    Ref<KXPopUpButton> detectKindButton;
    Ref<KXButton> detectButton;

protected:
    AABiquadDSInspector();
    friend struct ::ObjectFactory;

private:
    NotificationToken learnObserver_;
    // A filter newly shown selects the row selected last (the first row at first).
    bool tablesNeedRefresh_ = true;
    long latentRow_ = 0;
};
