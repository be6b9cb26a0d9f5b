#pragma once
// "Cues Inspector": the one inspector of cue lists. Each list holds a CuesPluginOptions, which is
// what gets inspected (the list is inspected with it). Four tabs: the list's data sources (name,
// type, fade curve; + and − under the table; rows dragged as "cuevaluedatasourcedragtype"
// property lists of data-source snapshots, OSC values dropped onto a row), its three jump
// receivers, and two settings tabs (sync source, start time, sync offset, time signature and
// display, tempo or frame rate, playback and colour switches, the CSV export and import). Every
// control writes through the list's own setters; the inspector keeps only its table
// selections. Main thread, except setTablesNeedRefresh (any thread).

#include <atomic>
#include <string>
#include <vector>

#include "app/elements/inspectors/LPInspector.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "platform/ui/Pasteboard.h"

class KXPopUpButton;

class BottomBarPlusMinus;
class CueValueDataSource;
class CuesPlugin;
class CuesPluginOptionsInspector;

namespace cuesinspector {
inline constexpr const char* kDataSourceDragType = "cuevaluedatasourcedragtype";
// The type column's items and the data-source types they stand for.
inline constexpr int64_t kTypeForItem[] = {2, 4, 8, 16, 32, 128};
inline constexpr const char* kTypeTitles[] = {"Float", "Index", "Bool", "Color", "String", "Event"};
inline constexpr const char* kCurveTitles[] = {"None", "Linear", "Ease In", "Ease Out", "Ease In/Out"};
inline constexpr const char* kNavRowNames[] = {"Jump To Cue By Float", "Jump To Cue By Index", "Jump To Cue By Title"};
inline constexpr const char* kTimeSignatureTitles[] = {"Index", "Beats", "Measures", "Seconds", "SMPTE"};
inline constexpr const char* kDisplayModeTitles[] = {"Current Time", "Current Cue",    "Since Current Cue",
                                                     "Next Cue",     "Until Next Cue", "Until End"};
inline constexpr const char* kClipDisplayTitles[] = {"Name", "Thumbnail", "Nothing"};
// The type column's item of a data-source type; -1 for another type.
long itemForType(int64_t type);
}  // namespace cuesinspector

// What stands for a list in the inspector chain.
class CuesPluginOptions : public Object, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<CuesPluginOptions> make(const Ref<CuesPlugin>& plugin);
    Ref<CuesPlugin> plugin() const { return plugin_.lock(); }
    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }

protected:
    CuesPluginOptions() = default;

private:
    WeakRef<CuesPlugin> plugin_;
    std::atomic<bool> inspected_{false};
};

// The navigation tab: the list's float, index and title jump receivers.
class CuesPluginOptionsInspectorNavController : public LPInspectorNavController {
    friend struct ::ObjectFactory;

public:
    static Ref<CuesPluginOptionsInspectorNavController> make();

protected:
    CuesPluginOptionsInspectorNavController()
        : LPInspectorNavController({std::begin(cuesinspector::kNavRowNames), std::end(cuesinspector::kNavRowNames)}) {}
    Ref<LocalPresetNavigationProtocol> navigationTarget() const override;
};

// The data-source tab.
class CuesPluginOptionsInspectorDSController : public Object,
                                               public KXNSTableViewDelegateProtocol,
                                               public ui::TableViewDataSource,
                                               public BottomBarDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<CuesPluginOptionsInspectorDSController> make();

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void willDisplayCell(ui::TableView*, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void tableViewMouseDown(ui::TableView*, const ui::Event&) override {}
    void tableViewDeleteKeyPressed(ui::TableView*) override {}
    void pushTableSelectionToInspector();
    void popLatentTableSelectionIndex();

    void barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    // Asks, then deletes the selected data sources (with or without their cues).
    void deleteSelectedDataSources();

    // The rows' snapshots as "cuevaluedatasourcedragtype"; false when there are none.
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    // A drop above `row` (onto it with onRow); copy: the drag's operation is exactly a copy.
    bool acceptDrop(const ui::Pasteboard& pb, long row, bool onRow, bool copy);

    WeakRef<CuesPluginOptionsInspector> inspector;
    Ref<KXNSTableView> tableView;
    Ref<BottomBarPlusMinus> bottomBar;
    Ref<ui::TableColumn> nameColumn, typeColumn, interpolationColumn;

protected:
    CuesPluginOptionsInspectorDSController() = default;

private:
    Ref<CuesPlugin> plugin() const;
    Ref<CueValueDataSource> dataSourceAtRow(long row) const;
    long latent_ = 0;
};

class CuesPluginOptionsInspector : public OneObjectInspector<CuesPluginOptions> {
    friend struct ::ObjectFactory;

public:
    enum Tab : int { kDataSources = 0, kNavigation = 1, kSettings = 2, kOptions = 3 };

    static const Ref<CuesPluginOptionsInspector>& shared();
    bool refresh() override;
    Ref<CuesPlugin> inspectedPlugin() const;
    void tabViewElementChanged();

    // Control actions.
    // The pop-ups' choices, by item index (main thread).
    void displayModeButtonUsed(long index);
    void timeSignatureModeButtonUsed(long index);
    void slaveToSyncButtonUsed(Object*);
    void startTimeFieldUsed(Object*);
    void syncOffsetFieldUsed(Object*);
    void displayFPSFieldUsed(Object*);
    void beatsFieldUsed(Object* sender);
    void autoMarksButtonUsed(Object*);
    void autoFollowButtonUsed(Object*);
    void autoPauseButtonUsed(Object*);
    void loopPlaybackButtonUsed(Object*);
    void preloadMediaButtonUsed(Object*);
    void clipDisplayPUBUsed(long index);
    void colorModeButtonUsed(Object*);
    void exportToCSVButtonUsed(Object*);
    void mergeWithCSVButtonUsed(Object*);
    void updateTimeSignatureTextFields();
    void updateTimeTextFields();

    long numberOfRowsInTableView(ui::TableView*) override { return 0; }

    // Outlets, set by the interface.
    Ref<KXNSTabView> tabView;
    Ref<CuesPluginOptionsInspectorDSController> dsController;
    Ref<CuesPluginOptionsInspectorNavController> navController;
    // Shows the inspected list's sync pop-up model.
    Ref<KXPopUpButton> timeSyncPickerPUB;
    Ref<KXPopUpButton> timeSignatureModeButton, displayModeButton, clipDisplayPUB;  // item controls
    Ref<ui::TextField> startTimeField, syncOffsetField, displayFPSField, defaultBPMField, clockBeatsPerMeasureField,
        clockDivisionsField, signatureUnitsField;
    Ref<ui::Button> slaveToSyncButton, resumeOnDropoutButton, loopPlaybackButton, publishRGBAButton, publishHSVAButton,
        preloadMediaButton, autoMarksButton, autoFollowButton, autoPauseButton;
    Ref<ui::Button> exportButton, importButton;

protected:
    CuesPluginOptionsInspector();

    // The data-source inspector is emptied with this one.
    void didUninspect() override;

private:
    void showPickerOfList(CuesPlugin& p);
};
