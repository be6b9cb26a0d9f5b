#pragma once
// The marks page of the slider inspector: one row per mark (its trigger path, value, enabled),
// add, delete, lock every slider's marks, space evenly, the echo of all mark receivers, and
// learning in three styles like the presets page. A typed value must be a finite number and
// is kept inside the slider's display range. Main thread, except the detection callbacks.

#include "app/elements/inspectors/CellInspectorTables.h"
#include "app/uiobjects/slider/SliderUIObject.h"

class SliderInspectorMarksController : public CellInspectorDetectingController {
public:
    static Ref<SliderInspectorMarksController> make();
    void awakeFromNib();
    void refresh() override;
    void newButtonUsed(Object*) override;
    void deleteButtonUsed(Object*) override;
    // The detect button is a toggle: on starts learning, off stops a run.
    void detectButtonUsed(Object*) { startDetection(!detectButton || detectButton->boolValue()); }
    void marksButtonUsed(Object*);
    void autoSpaceButtonUsed(Object*);
    void echoItemsButtonUsed(Object*);
    void setUIItemDescription(const std::string& description);

    Ref<ui::TableColumn> valColumn;
    Ref<ui::Button> lockMarksButton, echoItemsButton;
    // Item controls; add and delete take the place of the shared table's plain ones (those stay
    // unset here).
    Ref<KXButton> addButton, deleteButton, autoSpaceMarksButton;

protected:
    SliderInspectorMarksController() = default;
    friend struct ::ObjectFactory;
    long rowsOf(KXUIObject& item) const override;
    Ref<KXNodeReceiver> triggerOf(KXUIObject& item, long row) const override;
    Value rowValue(KXUIObject& item, ui::TableColumn* column, long row) const override;
    void setRowValue(KXUIObject& item, ui::TableColumn* column, long row, const Value& value) override;
    void inspectRow(KXUIObject& item, int64_t row) override;

private:
    Ref<SliderUIObject> slider() const { return std::dynamic_pointer_cast<SliderUIObject>(item()); }
};
