// The slider preset inspector driven as a user drives it: a preset chosen through its slider,
// switches clicked into the preset's restore mask, and the preset's changes shown again.

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/uiobjects/inspectors/SliderPresetInspector.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;
using SliderPresetInspectorTest = SliderFixture;

std::vector<int> switches(const SliderPresetInspector& i) {
    std::vector<int> on;
    for (const auto& b : i.presetRestoreMatrix) on.push_back(b && b->state() == ui::ControlState::On ? 1 : 0);
    return on;
}

void refreshIfNeeded(SliderPresetInspector& i) {
    dispatch::drainMainQueue();
    if (i.needsRefresh()) i.refresh();
}

std::string title(const SliderPresetInspector& i) {
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(i.objectView());
    return view && view->rightJustifiedString() ? view->rightJustifiedString()->string() : "<none>";
}

TEST_F(SliderPresetInspectorTest, SwitchesEditTheMaskAndThePresetShowsAgain) {
    auto inspector = SliderPresetInspector::install();
    ASSERT_TRUE(inspector);
    for (const auto& b : inspector->presetRestoreMatrix) ASSERT_TRUE(b);
    ASSERT_TRUE(inspector->valField && inspector->envField && inspector->marksField);

    auto s = slider();
    s->setDoubleValue(0.25);
    s->createMarkWithRangedValue(0.5);
    auto other = s->createNewPreset();
    auto p = std::dynamic_pointer_cast<SliderUIObjectPreset>(s->createNewPreset());
    p->setSnap(s->createLocalSnapshot());
    p->setPresetUpdateFlag(9);
    p->setPresetName("");

    // A new page has every switch off; with nothing inspected the page stays as it is (the
    // installed one keeps what an earlier run of this case showed last).
    EXPECT_EQ(switches(*SliderPresetInspector::make()), std::vector<int>(5, 0));
    const std::vector<int> shown = switches(*inspector);
    inspector->refresh();
    EXPECT_EQ(switches(*inspector), shown);

    s->inspectPresetAtIndex(1);
    EXPECT_EQ(inspector->firstInspectedObject(), p);
    EXPECT_TRUE(p->inspected());
    refreshIfNeeded(*inspector);
    EXPECT_EQ(switches(*inspector), (std::vector<int>{0, 1, 0, 0, 1}));  // value and receivers
    EXPECT_EQ(inspector->valField->stringValue(), "Val:0.2500");
    EXPECT_EQ(inspector->envField->stringValue(), "0.0000 / 1.0000");
    EXPECT_EQ(inspector->marksField->stringValue(), "0.50");
    EXPECT_EQ(inspector->rcvField->stringValue(), "");
    EXPECT_EQ(title(*inspector), "");

    // Clicking: the envelope switch on, then the value and receiver switches off.
    inspector->presetRestoreMatrix[0]->noteClicked();
    EXPECT_EQ(p->presetUpdateFlag(), 25);
    inspector->presetRestoreMatrix[1]->noteClicked();
    inspector->presetRestoreMatrix[4]->noteClicked();
    EXPECT_EQ(p->presetUpdateFlag(), 16);

    // The preset's own changes come back to the page.
    p->setPresetName("7");
    p->setPresetUpdateFlag(2);
    EXPECT_TRUE(inspector->needsRefresh());
    refreshIfNeeded(*inspector);
    EXPECT_EQ(switches(*inspector), (std::vector<int>{0, 0, 1, 0, 0}));
    EXPECT_EQ(title(*inspector), "(7)");

    // Choosing the other preset moves the page there; deleting it empties the inspector.
    s->inspectPresetAtIndex(0);
    EXPECT_EQ(inspector->firstInspectedObject(), other);
    EXPECT_FALSE(p->inspected());
    s->deletePresetAtIndex(0);
    EXPECT_FALSE(inspector->firstInspectedObject());
}

}  // namespace
