// A TouchOSC layout imported into a control surface on a real X server: the surface made from the
// Plugins tab's new-plug-in menu and inspected from its window, "Import TouchOSC" in "Control
// Surface Options" opens the file panel, which picks a two-page layout that Python's zipfile made;
// the import panel lists both pages, the second is chosen and imported with its "Import" button:
// the canvas shows its slider and button where the controls sat, titled by the page's label, in
// the options table, and a value at the control's /OSC node moves the slider.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/HostileFiles.h"

namespace fs = std::filesystem;

namespace {
const char* const kMakeLayout = R"(import base64, sys, zipfile
b = lambda s: base64.b64encode(s.encode()).decode()
def control(name, type, x, y, w, h, extra=''):
    return '<control name="%s" type="%s" x="%d" y="%d" w="%d" h="%d" scalef="0.0" scalet="1.0"%s/>' % (
        b(name), type, x, y, w, h, extra)
page = lambda name, controls: '<tabpage name="%s">%s</tabpage>' % (b(name), ''.join(controls))
xml = ('<?xml version="1.0" encoding="UTF-8"?><layout version="16" orientation="vertical">' +
       page('mixer', [control('gain', 'faderv', 0, 0, 40, 200)]) +
       page('scenes', [control('level', 'faderh', 20, 40, 200, 40, ' osc_cs="%s"' % b('/scenes/level')),
                       control('go', 'toggle', 20, 100, 60, 60),
                       control('title', 'labelh', 0, 20, 240, 40, ' text="%s"' % b('Master'))]) +
       '</layout>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('index.xml', xml)
)";
}  // namespace

TEST(ControlSurfaceTouchOSCXvfbTest, ImportsAPageOfATouchOSCLayoutFromTheOptions) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("tosc-xvfb-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "show.touchosc";
    std::ofstream(dir / "make.py") << kMakeLayout;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir / "make.py").string() + " " + file.string()).c_str()), 0);

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto surface =
        std::dynamic_pointer_cast<ControlSurface>(shellxvfb::newPluginFromThePluginsTab(*c, "Control Surface"));
    ASSERT_TRUE(surface);
    Ref<DragTabWindow> window = surface->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<UIBuilderView> canvas = shellxvfb::findSubview<UIBuilderView>(surface->contentView());
    ASSERT_TRUE(canvas);
    window->inspectSelectedController();
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *options, c->workspaceWindow()));
    ASSERT_TRUE(options->importTouchOSCButton()->window()) << "the button is on screen";
    // The button imports into the inspected surface, which the pane may be shown before it has.
    ASSERT_TRUE(app->runUntil([&] { return options->inspectedObject() == surface->controlSurfaceView(); }, 10));

    // The button's file panel picks the layout; the import panel lists its pages.
    std::vector<std::string> asked;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        asked.push_back(panel.title());
        return std::vector<std::string>{file.string()};
    });
    options->importTouchOSCButton()->performClick();
    ui::SavePanel::setTestHandler(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"Import TouchOSC Layout"}));
    const Ref<TouchOSCImportPanel>& panel = options->touchOSCImport();
    ASSERT_TRUE(app->runUntil([&] { return panel->window()->isVisible() && panel->window()->isExposed(); }, 10));
    EXPECT_EQ(panel->pagePopUp()->itemTitles(), (std::vector<std::string>{"mixer", "scenes"}));
    panel->pagePopUp()->noteActivated(1);
    ASSERT_EQ(panel->pagePopUp()->titleOfSelectedItem(), "scenes");
    panel->importButton()->performClick();
    ASSERT_TRUE(app->runUntil([&] { return !panel->window()->isVisible(); }, 10));

    // The page's items on the canvas, titled by the label, in the table.
    const Ref<ControlSurfaceView>& model = surface->controlSurfaceView();
    ASSERT_EQ(model->keys(), (std::vector<std::string>{"go", "level"}));
    EXPECT_EQ(model->gridFrameForKey("level"), gfx::Rect(1, 2, 10, 2));
    EXPECT_EQ(model->gridFrameForKey("go"), gfx::Rect(1, 5, 3, 3));
    EXPECT_EQ(model->sliderForKey("level")->sliderName(), "Master");
    EXPECT_TRUE(model->gridMode());
    ASSERT_TRUE(app->runUntil([&] { return canvas->keys() == model->keys(); }, 10));
    for (const std::string& key : model->keys())
        EXPECT_TRUE(canvas->controlForKey(key) && canvas->controlForKey(key)->window() == window.get()) << key;
    options->refresh();
    EXPECT_EQ(options->numberOfRowsInTableView(options->tableView().get()), 2);

    // On screen: the slider drawn where the fader sat, the cells above it empty.
    Ref<ui::ScrollView> scroll = shellxvfb::findSubview<ui::ScrollView>(surface->contentView());
    ASSERT_TRUE(scroll);
    scroll->scrollRectToVisible(gfx::Rect(0, canvas->bounds().height() - 100, 10, 100));
    size_t drawn = 0, total = 0;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const double cell = canvas->cellSize();
            const int width = int(canvas->bounds().width());
            const std::vector<uint32_t> px = shellxvfb::onScreen(*canvas);
            if (cell < 4 || px.size() < size_t(width) * size_t(5 * cell)) return false;
            const auto pixel = [&](int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; };
            const uint32_t empty = pixel(int(0.5 * cell), int(0.5 * cell));
            drawn = total = 0;
            for (int y = int(2 * cell) + 1; y < int(4 * cell) - 1; ++y)
                for (int x = int(cell) + 1; x < int(11 * cell) - 1 && x < width; ++x, ++total)
                    drawn += pixel(x, y) != empty;
            return total > 0 && drawn * 10 > total;
        },
        10))
        << drawn << " of " << total << " pixels drawn";

    // What TouchOSC sends for the fader reaches it.
    Ref<OSCMessage> m = OSCMessage::createWithAddress("/OSC/scenes/level");
    m->addFloat(0.75f);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(m);
    ASSERT_TRUE(app->runUntil([&] { return std::abs(model->sliderForKey("level")->doubleValue() - 0.75) < 1e-6; }, 10));
    shellxvfb::saveScreenshot("controlsurface-touchosc");

    // Files that hold no layout (a FIFO, a link to /dev/zero, a 2 GB sparse file, random bytes)
    // are refused at once with an alert naming the file and why; the surface keeps its items.
    std::vector<hostilefiles::File> bad = hostilefiles::make(dir.string(), "bad", ".touchosc");
    bad.push_back({"random bytes", (dir / "noise.touchosc").string(), "no zip archive"});
    {
        std::ofstream noise(bad.back().path, std::ios::binary);
        for (int i = 0; i < 4096; ++i) noise.put(char((i * 7919 + 13) % 251));
    }
    for (const hostilefiles::File& f : bad) {
        SCOPED_TRACE(f.kind);
        ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{f.path}; });
        setAlertTestAnswer(kAlertDefaultReturn);
        logging::Capture log;
        hostilefiles::attempt<bool>(f, [&] {
            options->importTouchOSCButton()->performClick();
            return true;
        });
        clearAlertTestAnswer();
        ui::SavePanel::setTestHandler(nullptr);
        EXPECT_TRUE(log.contains("alert \"Cannot import layout\": \"\"" + f.path + "\" is not imported: "))
            << "the refusal is shown";
        EXPECT_TRUE(log.contains(f.why)) << "and says why";
        EXPECT_EQ(model->keys(), (std::vector<std::string>{"go", "level"}));
    }

    KXPlugin::uninspectAll();
    surface->prepareToBeDeleted();
    fs::remove_all(dir);
}
