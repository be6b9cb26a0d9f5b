// A "Lookup Curve" number effect on a real X server: chosen in Windows > Workspace Inspector >
// Assets, it shows its curve editor in the "Number FX Chain Inspector"; a click on the curve
// inspects it and shows its nodes, a drag moves one in the frame and on the screen, and the
// effect passes on the edited curve's values.

#include <gtest/gtest.h>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/filters/LookupCurve.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "app/uiviews/curves/LookupCurveView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/app/sequencers_xvfb/SpriteViewXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using gfx::Point;

using namespace spriteviewxvfb;

namespace {
// The inspected curve's nodes: "handleFill".
constexpr uint32_t kNode = 0xF4B42C;

struct Holder : NumFXPassedPtrProtocol {
    double persistentNumFXVal() const override { return value; }
    void setPersistentNumFXVal(double v) override { value = v; }
    double lastReceivedVal() const override { return value; }
    Ref<Object> delegate() const override { return nullptr; }
    double value = 0;
};
}  // namespace

TEST(LookupCurveXvfbTest, TheEffectsCurveEditorOpensFromTheAssetsTabAndFollowsANodeDrag) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    // The number effects' "All FX" category, the "Lookup Curve" row.
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    assets->typeButton()->selectItemAtIndex(1, true);
    assets->categoryTable()->selectRowIndex(1);
    const Ref<ui::TableView>& table = assets->assetTable();
    ui::TableColumn* names =
        table->tableColumns()[size_t(table->columnWithIdentifier(AssetManagerView::kNameColumn))].get();
    long row = kNotFound;
    for (long r = 0; r < table->numberOfRows(); ++r)
        if (table->dataSourceValueForColumnRow(names, r).toString() == "Lookup Curve") row = r;
    ASSERT_NE(row, kNotFound);
    table->selectRowIndex(row);
    Ref<AssetRefNumFXChain> asset = AssetRefNumFXChain::firstInspectedObject();
    ASSERT_TRUE(asset && asset->tmpNumFXChain());
    Ref<NumFXChain> chain = asset->tmpNumFXChain();
    auto filter = std::dynamic_pointer_cast<LookupCurve>(chain->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(filter);

    // The chain inspector shows the filter's view, and in it the curve editor.
    Ref<NumFXChainInspector> inspector = NumFXChainInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] { return chain->chainView() && inspector->scrollView->documentView() == chain->chainView(); }, 10));
    auto element = std::dynamic_pointer_cast<LookupCurveView>(filter->objectView());
    ASSERT_TRUE(element);
    Ref<KXWaveformGLView> view = element->waveformView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->waveforms(), (std::vector<Ref<KXWaveform>>{filter->waveform()}));
    EXPECT_EQ(element->enableButton->intValue(), 1) << "the filter is enabled";
    ASSERT_TRUE(app->runUntil(
        [&] { return view->window() && view->window()->isVisible() && view->window()->isExposed(); }, 10));
    ASSERT_TRUE(app->runUntil([&] { return view->initialized(); }, 10));
    view->setMaxDrawFPS(1000);
    ui::Window& window = *view->window();

    // A click on the curve inspects it and shows its nodes; a drag moves the middle one down.
    const Point from = view->pointForNode(0.5, 0.5), to = view->pointForNode(0.5, 0.2);
    auto send = [&](ui::EventType type, Point at) { spriteviewxvfb::send(window, *view, type, at); };
    send(ui::EventType::LeftMouseDown, from);
    send(ui::EventType::LeftMouseUp, from);
    auto curves = KXWaveformInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return curves->inspectedCurve() == filter->waveform(); }, 10));
    EXPECT_TRUE(frameShows(*view, from, kNode)) << std::hex << framePixel(*view, from);
    send(ui::EventType::LeftMouseDown, from);
    send(ui::EventType::LeftMouseDragged, {from.x, (from.y + to.y) / 2});
    send(ui::EventType::LeftMouseDragged, to);
    send(ui::EventType::LeftMouseUp, to);
    const double h = view->plotRect().height();
    ASSERT_EQ(filter->waveform()->nodes().size(), 3u);
    EXPECT_NEAR(filter->waveform()->nodes()[1]->y(), 0.2, 1.5 / h);
    EXPECT_TRUE(frameShows(*view, to, kNode)) << std::hex << framePixel(*view, to);
    EXPECT_FALSE(near(framePixel(*view, from), kNode)) << std::hex << framePixel(*view, from);
    EXPECT_TRUE(screenShows(*view, to, kNode));

    // The effect passes the edited curve's values on.
    Holder holder;
    holder.value = 0.5;
    chain->passHolderThruChain(&holder);
    EXPECT_NEAR(holder.value, 0.2, 1.5 / h);
    c->tearDown();
    // The edited curve is the built-in's setting in the process's library: a later case starts
    // from the built-in's own curve.
    AssetMgrNumFX::tearDownMainInstance();
}
