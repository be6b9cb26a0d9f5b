#pragma once
// The looper's options in the workspace inspector, "Data Looper Inspector": wait to start,
// continue recording, snap to warp points, truncation and its threshold, the presets of new
// tracks' mode pop-ups, and the table of tracks (renamed in place; add and delete). Inspecting a
// looper inspects its DataLooperOptions, which stands for it here. Main thread.

#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/looper/DataLooper.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class DataLooperOptions : public Object, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<DataLooperOptions> make(const Ref<DataLooper>& looper);
    Ref<DataLooper> plugin() const { return looper_.lock(); }
    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }

protected:
    DataLooperOptions() = default;

private:
    WeakRef<DataLooper> looper_;
    std::atomic<bool> inspected_{false};
};

class DataLooperOptionsInspector : public InspectorObject, public ui::TableViewDataSource {
public:
    static const Ref<DataLooperOptionsInspector>& instance();
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    void setTablesNeedRefresh();
    Ref<DataLooper> inspectedLooper() const;

    // Actions.
    void togglesUsed(Object* sender);
    void truncateFieldUsed(Object*);
    void presetButtonUsed(Object*);
    void addClicked(Object*);
    void deleteClicked(Object*);
    // "" refuses, a number in the field is clamped to [0, 1]; not a number gives 1.
    static double thresholdForText(const std::string& text);

    // Reordering the tracks by dragging a row: the dragged row as a plain number naming this
    // table and looper; a drop above row r moves the track there. Anything else is refused.
    static constexpr const char* kDragType = "com.Tallok.DATALOOPEROPTIONSINSPECTORDRAGTYPE";
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    bool acceptDrop(const ui::Pasteboard& pb, long row);

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn*, long row, const Value& value) override;

    // Outlets, set by the interface.
    Ref<ui::Button> waitToStartToggle, continueRecordingToggle, snapWarpToggle, truncateToggle;
    Ref<ui::TextField> truncateDurationField;
    Ref<ui::Button> presetButtons[5];
    Ref<KXNSTableView> trackTable;  // rows reorder by dragging

protected:
    DataLooperOptionsInspector();
    friend struct ::ObjectFactory;

private:
    std::atomic<bool> tablesNeedRefresh_{true};
};
