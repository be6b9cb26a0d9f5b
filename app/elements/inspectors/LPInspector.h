#pragma once
// "Section Preset UI item Inspector": the one inspector of local preset lists. Four pages: the
// list's presets ("Presets"), its six navigation receivers, its data senders, and the echo
// velocities with the disable-after-write option; a switch sets the echo of every preset's
// trigger at once. A pasted list keeps its own presets unless the copy was made for the same
// kind of targets (the same preset type string): then only the copied trigger sources are
// taken over, by position. Main thread, except setTablesNeedRefresh (any thread).

#include <iterator>
#include <string>
#include <vector>

#include "app/elements/inspectors/ItemInspector.h"
#include "app/elements/presets/LocalPresetNavigation.h"
#include "app/elements/presets/LocalPresetUIObject.h"

namespace iteminspectors {
// Installs the item controls' learn follow-up: the slider, button or pop-up inspector shows the
// page.
void installLearnFollowUp();
}  // namespace iteminspectors

namespace lpinspector {
inline constexpr const auto& kNavRowNames = cellinspector::kNavRowNames;
// The snapshot a list loads when the copy K is pasted onto a list whose own snapshot is N.
Value pastedListSnapshot(const Value& copied, const Value& own);
}  // namespace lpinspector

// The navigation page with the option to skip repeated navigation triggers: fixed rows, each a
// receiver's source path and enabled flag (the six of a local preset list here; other owners of
// navigation receivers give their own rows and target).
class LPInspectorNavController : public CellInspectorNavController {
public:
    static Ref<LPInspectorNavController> make();
    void refreshSkipDupNavTriggers();
    void skipDupNavTriggersButtonUsed(Object*);

    Ref<ui::Button> skipDupNavTriggersButton;

protected:
    explicit LPInspectorNavController(std::vector<std::string> rowNames = {std::begin(lpinspector::kNavRowNames),
                                                                           std::end(lpinspector::kNavRowNames)})
        : CellInspectorNavController(std::move(rowNames)) {}
    friend struct ::ObjectFactory;
    Ref<KXNodeReceiver> receiverAtRow(long row) const override;
    void inspectNavReceiverAtIndex(int32_t index) override;
    // Whose receivers the rows show: the inspected list.
    virtual Ref<LocalPresetNavigationProtocol> navigationTarget() const;

private:
    Ref<LocalPresetUIObject> list() const { return std::dynamic_pointer_cast<LocalPresetUIObject>(item()); }
};

class LPInspector : public ItemInspector<LocalPresetUIObject> {
public:
    enum Page : int { kPresets = 0, kNavigation = 1, kSenders = 2, kEcho = 3 };

    static Ref<LPInspector> make();
    static Ref<LPInspector> install();

    bool refresh() override;
    void tabViewElementChanged() override;
    void setUIItemDescription(const std::string& description) override;
    void echoPresetsButtonUsed(Object*);
    void disableWriteUsed(Object*);
    void pasteFirstInspectedObject() override;

    // Outlets.
    Ref<LPInspectorNavController> navController;
    Ref<CellInspectorEchoController> echoController;
    Ref<ui::Button> echoPresetsButton, disableWriteToggle;
    Ref<KXNSTableView> navTable;

protected:
    LPInspector() : ItemInspector("Section Preset UI item Inspector") {}
    friend struct ::ObjectFactory;
};
