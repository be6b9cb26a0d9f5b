#pragma once
// The step sequencer's two workspace inspectors. "Step Sequencer Controls" shows an inspected
// sequencer's controller in three tabs: its tracks (name, type, rows, fade time; add, duplicate,
// delete; a selected row inspects the track), its steps (the step count and the per-step jump
// receivers with learning) and options (the colour components new Color tracks publish, the
// grid's draw mode). "Step Sequencer Track" shows one track: its per-step value receivers with
// learning and the publish-normalised switch. One instance each, one object at a time; main
// thread.

#include "app/control/receivers/ReceiverSourceColumn.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/plugins/stepsequencer/StepSequencerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class KXButton;
class KXPopUpButton;

class StepSequencerGLView;

class StepSequencerControllerInspector : public OneObjectInspector<StepSequencerController> {
public:
    static const Ref<StepSequencerControllerInspector>& instance();
    static Ref<StepSequencerControllerInspector> make();
    bool refresh() override;
    // After the base: the tab view's text, Detect the description, its kind "-> Detect Kind".
    void setUIItemDescription(const std::string& description) override;
    void tabViewElementChanged();
    Ref<StepSequencerController> inspectedController() const { return inspectedObject(); }

    // Tracks tab: the add menu's tags are track types.
    void addTrackMenuUsed(Object* sender);
    void duplicateSelectedTracks(Object*);
    void deleteSelectedTracks(Object*);
    // Steps tab.
    void numberOfStepsFieldUsed(Object*);
    void detectButtonUsed(Object*);
    // Options tab.
    void publishButtonUsed(Object*);
    void drawModeButtonUsed(Object*);
    void drawValueModeButtonUsed(Object*);

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override;
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override;
    // The steps tab's jump-receiver column: its image opens the node menu for the selected
    // step's receiver; no row stays selected afterwards.
    Ref<ReceiverSourceColumn> stepSourceColumn;

    // Outlets, set by the interface.
    Ref<KXNSTabView> tabView;
    Ref<ui::TableView> trackTable, stepTable;
    Ref<ui::PopUpButton> addTrackMenu;
    Ref<KXPopUpButton> detectKindButton;  // item controls
    Ref<KXButton> detectButton;
    Ref<ui::Button> publishRGBAButton, publishHSVAButton, drawModeButton, drawValueLabelsButton;
    Ref<ui::TextField> numberOfStepsField;

protected:
    StepSequencerControllerInspector();
    friend struct ::ObjectFactory;
    void didInspect(const Ref<StepSequencerController>& controller) override;
    void didUninspect() override;

private:
    std::vector<long> selectedOrClickedTracks() const;
    // The sequencer shown when the track table was last clicked: its clicked row is none of
    // another's.
    WeakRef<StepSequencerController> clickedIn_;
    bool reloading_ = false;
};

class StepSequencerTrackInspector : public OneObjectInspector<StepSequencerTrack> {
public:
    static const Ref<StepSequencerTrackInspector>& instance();
    static Ref<StepSequencerTrackInspector> make();
    bool refresh() override;
    // After the base: Detect and its kind pop-up take the description itself.
    void setUIItemDescription(const std::string& description) override;
    Ref<StepSequencerTrack> inspectedTrack() const { return inspectedObject(); }

    void publishNormalizedButtonUsed(Object*);
    void detectButtonUsed(Object*);

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView*) override;
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override;
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override;
    // The value-receiver column: its image opens the node menu for the selected step's value
    // receiver; the row stays selected.
    Ref<ReceiverSourceColumn> stepSourceColumn;

    Ref<ui::TableView> stepTable;
    Ref<KXPopUpButton> detectKindButton;  // item controls
    Ref<KXButton> detectButton;
    Ref<ui::Button> publishNormalizedButton;

protected:
    StepSequencerTrackInspector();
    friend struct ::ObjectFactory;
};
