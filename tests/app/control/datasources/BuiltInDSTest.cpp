/*
 * Drives a BuiltInDS by calling its pass by hand while replaceable hooks supply the display bounds
 * and the mouse position. Each pass reads the mouse, scales it by the bounds and sends it to the
 * /Mouse/X and /Mouse/Y nodes, where two receivers hand the values to fake sliders that record
 * them. The hooks are shared by every source, so the test resets them at the end.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/control/datasources/BuiltInDS.h"
#include "app/control/ground/ControlNotifications.h"
#include "tests/app/control/ControlTestSupport.h"

using namespace controltest;

TEST(BuiltInDS, PublishesTheMouseOverTheMainDisplay) {
    std::atomic<double> mx{0}, my{0};
    BuiltInDS::displayBounds.install([] { return BuiltInDS::Rect{0, 0, 1920, 1080}; });
    BuiltInDS::mouseLocation.install([&] { return BuiltInDS::Point{mx.load(), my.load()}; });
    auto ds = BuiltInDS::make();
    // These smaller bounds must not reach ds, which took 1920 by 1080 when it was made.
    BuiltInDS::displayBounds.install([] { return BuiltInDS::Rect{0, 0, 800, 600}; });
    auto x = FloatNodeReceiver::createWithSrc("/Mouse/X", true);
    auto y = FloatNodeReceiver::createWithSrc("/Mouse/Y", true);
    auto sx = FakeSlider::make(), sy = FakeSlider::make();
    x->setDelegate(sx);
    y->setDelegate(sy);
    struct Case {
        double x, y, ex, ey;
    };
    // X is divided by the width less one and y by the full height: 1919 / 1919 = 1, 540 / 1080 =
    // 0.5, -192 / 1919 = -0.1000521.
    for (auto c : {Case{1919, 1080, 1.0, 1.0}, Case{0, 540, 0.0, 0.5}, Case{-192, 2160, -0.1000521, 2.0}}) {
        sx->clear(), sy->clear();
        mx = c.x, my = c.y;
        ds->builtInDSProc();
        ASSERT_EQ(sx->received().size(), 1u);
        EXPECT_NEAR(sx->received()[0], c.ex, 1e-6) << "bounds from creation, not clamped";
        EXPECT_NEAR(sy->received()[0], c.ey, 1e-6);
    }
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Mouse")->nodeType(), kOSCNodeType2DPoint);
    EXPECT_EQ(ds->xPointNode()->nodeType(), kOSCNodeTypeNumber);
    auto second = BuiltInDS::make();
    EXPECT_EQ(second->xPointNode(), ds->xPointNode()) << "no duplicate nodes";

    sx->clear();
    NotificationCenter::defaultCenter().post(kPresetStartNotification);
    ds->builtInDSProc();
    NotificationCenter::defaultCenter().post(kPresetDoneNotification);
    EXPECT_TRUE(sx->received().empty()) << "nothing while a preset loads";

    BuiltInDS::displayBounds.reset();
    auto blind = BuiltInDS::make();
    blind->builtInDSProc();
    EXPECT_TRUE(sx->received().empty()) << "no display: nothing to divide by";
    // Bounds the window system tells after the source was made are read at the next pass.
    BuiltInDS::displayBounds.install([] { return BuiltInDS::Rect{0, 0, 801, 600}; });
    mx = 400, my = 300;
    blind->builtInDSProc();
    ASSERT_EQ(sx->received().size(), 1u);
    EXPECT_NEAR(sx->received()[0], 0.5, 1e-6);
    BuiltInDS::displayBounds.reset();
    BuiltInDS::mouseLocation.reset();
    EXPECT_TRUE(BuiltInDS::dsProcQueue());
}
