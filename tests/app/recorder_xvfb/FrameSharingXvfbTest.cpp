// Frame sharing on a real X server: the Plugins tab's new-plug-in menu makes a "Syphon Output"
// whose window lists the taps in a table with a check box each; ticking "Main Output" publishes it, and a
// second program reads its pixels. A second program's server shows as a tap the window does
// not list.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/framesharing/SyphonOutput.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/framesharing/FrameSharing.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/avfexport/ProbeSupport.h"
#include "tests/support/TreePaths.h"

namespace {
// The row of the output's tap table that shows the tap (-1 for none).
long rowOfTap(SyphonOutput& output, const std::string& name) {
    Ref<KXNSTableView> table = output.tableView.lock();
    Ref<ui::TableColumn> names = output.nameColumn.lock();
    for (long row = 0; table && names && row < table->numberOfRows(); ++row)
        if (table->dataSourceValueForColumnRow(names.get(), row).toString() == name) return row;
    return -1;
}
}  // namespace

TEST(FrameSharingXvfbTest, SyphonOutputFromThePluginsTabPublishesMainOutput) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("jexo-frames-xvfb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("JEXO_FRAMESHARING_DIR", dir.c_str(), 1);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();

    Ref<SyphonOutput> output =
        std::dynamic_pointer_cast<SyphonOutput>(shellxvfb::newPluginFromThePluginsTab(*c, "Syphon Output"));
    ASSERT_TRUE(output);
    ASSERT_EQ(SyphonOutput::livePlugins().size(), 1u);
    if (!output->dragTabWindow()) output->openInNewWindow();
    Ref<DragTabWindow> window = output->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));

    // A second program's server: a tap of its own, not offered for publishing.
    FILE* other =
        popen((std::string(JEXO_FRAMESHARING_PUBLISHER) + " Arena Main 0 255 0 16 16 >/dev/null").c_str(), "w");
    ASSERT_TRUE(other);
    ASSERT_TRUE(app->runUntil([&] { return KXTapSend::findTapNamed("Arena-Main") != nullptr; }, 20));
    ASSERT_TRUE(app->runUntil([&] { return rowOfTap(*output, "Main Output") >= 0; }, 20));
    EXPECT_LT(rowOfTap(*output, "Arena-Main"), 0);

    // Ticking "Main Output": another program reads what the canvas shows.
    {
        Ref<KXNSTableView> table = output->tableView.lock();
        const gfx::Rect box =
            table->frameOfCellAtColumn(table->columnWithIdentifier("enable"), rowOfTap(*output, "Main Output"));
        shellxvfb::click(*window, *table, {box.midX(), box.midY()});
    }
    ASSERT_TRUE(KXTapSend::findTapNamed("Main Output")->enableSyphon());
    auto mainOutput = KXTapSend::findTapNamed("Main Output");
    // The canvas may not have drawn its first frame yet.
    ASSERT_TRUE(app->runUntil([&] { return mainOutput->allocAndSafelyGetBuffer() != nullptr; }, 20));
    auto node = GLtoCPUNode::make();
    auto expected = node->allocBitmapRepForTexBuffer(mainOutput->allocAndSafelyGetBuffer());
    ASSERT_TRUE(expected);
    const size_t at = (size_t(expected->height / 2) * size_t(expected->width) + size_t(expected->width / 2)) * 4;
    const std::string want = std::to_string(expected->width) + " " + std::to_string(expected->height) + " " +
                             std::to_string(expected->pixels[at]) + " " + std::to_string(expected->pixels[at + 1]) +
                             " " + std::to_string(expected->pixels[at + 2]) + "\n";
    std::string seen;
    ASSERT_TRUE(app->runUntil(
        [&] {
            seen = probesupport::run(std::string(JEXO_FRAMESHARING_PUBLISHER) + " --read JEXO5 'Main Output'");
            return !seen.empty();
        },
        30));
    EXPECT_EQ(seen, want);

    // The other program ends: its tap goes.
    pclose(other);
    ASSERT_TRUE(app->runUntil([&] { return KXTapSend::findTapNamed("Arena-Main") == nullptr; }, 20));
    output.reset();
    std::filesystem::remove_all(dir);
}
