#pragma once
// "Waveform Inspector": the nodes of the inspected curve as a table (type, point, control point
// and whether it is used), edited in place; the expression of a selected expression node; add
// and remove; even spacing. A locked curve refuses every edit with a log line. One curve at a
// time; main thread.

#include <atomic>

#include "app/control/curves/KXWaveform.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class KXWaveformInspector : public OneObjectInspector<KXWaveform> {
public:
    static const Ref<KXWaveformInspector>& instance();
    static Ref<KXWaveformInspector> make();
    bool refresh() override;
    Ref<KXWaveform> inspectedCurve() const { return inspectedObject(); }
    // The row the table selects at its next reload (-1 none).
    void setLatentNodeIndexSelection(int row) { latentRow_.store(row); }
    int latentNodeIndexSelection() const { return latentRow_.load(); }

    void exprItemUsed(Object* sender);
    void addNodeButtonUsed(Object*);
    void removeSelectedNodeButtonUsed(Object*);
    void autoSpaceButtonUsed(Object*);

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView*) override;

    // Outlets, set by the interface.
    Ref<ui::TableView> tableView;
    Ref<ui::Button> addButton, removeButton, autospaceButton;
    Ref<ui::TextField> exprField, lockField;

protected:
    KXWaveformInspector();
    friend struct ::ObjectFactory;

private:
    void showExpressionOf(const Ref<KXWaveformNode>& node);
    bool refuseLocked(const KXWaveform& curve, const char* what, const char* where);
    std::atomic<int> latentRow_{-1};
};
