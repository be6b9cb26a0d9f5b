// The application as a new user first meets it, on a real X server: no output window opens that
// the user has not set up, the Inspector window has a usable height, the Preferences panes draw
// their group boxes with their titles and no left-over drawing of the pane shown before.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/render/canvas/Canvas.h"
#include "app/shell/preferences/J5ButtonPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/render/TickingSource.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
class NewUserXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shell::installProviders();
        controller = AppController::init();
        controller->applicationDidFinishLaunching();
    }
    static void TearDownTestSuite() {
        controller->tearDown();
        controller.reset();
    }
    static void keep(const Ref<ui::Image>& shot, const std::string& name) {
        if (const char* dir = std::getenv("JEXO_SCREENSHOT_DIR"); dir && shot)
            shot->writeToFile(std::string(dir) + "/" + name);
    }
    // What the X server shows of a window, rows from the top.
    static Ref<ui::Image> screenOf(const Ref<ui::Window>& w) {
        const gfx::Rect f = w->frame();
        const gfx::Rect screen = ui::Screen::screens().front()->frame();
        const int x = int(f.origin.x), y = int(screen.size.height - f.origin.y - f.size.height);
        const int width = int(f.size.width), height = int(f.size.height);
        std::vector<uint32_t> px = xshot::grab(x, y, width, height);
        if (px.size() != size_t(width) * size_t(height)) return nullptr;
        std::vector<uint8_t> rgba(px.size() * 4);
        for (size_t i = 0; i < px.size(); ++i) {
            rgba[i * 4] = uint8_t(px[i] >> 16);
            rgba[i * 4 + 1] = uint8_t(px[i] >> 8);
            rgba[i * 4 + 2] = uint8_t(px[i]);
            rgba[i * 4 + 3] = 255;
        }
        return ui::Image::makeWithRGBA(width, height, rgba.data());
    }
    static Ref<ui::Button> buttonTitled(const Ref<ui::View>& view, const std::string& title) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(view); b && b->title() == title) return b;
        for (const auto& sub : view ? view->subviews() : std::vector<Ref<ui::View>>{})
            if (Ref<ui::Button> b = buttonTitled(sub, title)) return b;
        return nullptr;
    }
    static Ref<AppController> controller;
};
Ref<AppController> NewUserXvfbTest::controller;

// Launched with fresh settings, the canvas renders for the main window's preview through an
// output entry that opens no window; choosing the windowed tab opens the output window.
TEST_F(NewUserXvfbTest, NoOutputWindowOpensUntilTheUserChoosesOne) {
    Ref<ui::MenuItem> output = controller->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();
    Ref<ui::Application> a = ui::Application::sharedApplication();
    // Frames that keep coming (a still pattern is shown once).
    Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockFirstObject();
    ASSERT_TRUE(layer);
    layer->srcController()->setFilePlayer(
        TickingSource::wrap(ColorFrameSource::makeTestPattern(Canvas::mainCanvas()->size())));
    const uint64_t start = controller->mainWindow()->previewFrames();
    ASSERT_TRUE(a->runUntil([&] { return controller->mainWindow()->previewFrames() > start + 3; }, 20))
        << "the canvas renders without an output window";
    size_t windows = 0, displays = 0;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        ++displays;
        windows += d->windowArray()->lockCount();
    });
    EXPECT_EQ(displays, 1u);
    EXPECT_EQ(windows, 0u) << "no output window at launch";

    // Output > Output Setup, then a click on its "Windowed" tab button.
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    output->submenu()->itemWithTitle("Output Setup")->performAction();
    ASSERT_TRUE(setup->window() && setup->window()->isVisible());
    Ref<ui::Button> windowed = buttonTitled(setup->window()->contentView(), "Windowed");
    ASSERT_TRUE(windowed);
    windowed->performClick();
    Ref<CanvasDisplayPtr> running = Canvas::mainCanvas()->displayArray()->lockFirstObject();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->windowArray()->lockCount(), 1u) << "the chosen windowed output opens";
    EXPECT_TRUE(setup->showsWindowedOutput());
    setup->closeWindow();
}

// The Inspector window with nothing inspected keeps a usable height.
TEST_F(NewUserXvfbTest, TheEmptyInspectorWindowIsNotASliver) {
    Ref<ui::Window> inspector = controller->inspectorWindow();
    ASSERT_TRUE(inspector);
    ui::Application::sharedApplication()->processEvents(0.3);
    EXPECT_GE(inspector->frame().size.height, 100);
}

// A help link with no address set says so, not that the internet is unavailable.
TEST_F(NewUserXvfbTest, HelpLinksWithoutAnAddressSayNoLinkIsSet) {
    UserDefaults::standard().removeObjectForKey("tutorialsURL");
    std::vector<std::string> titles;
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        titles.push_back(r.title);
        return KXAlertAnswer{kAlertDefaultReturn, false};
    });
    Ref<ui::MenuItem> help = controller->menu()->itemWithTitle("Help");
    ASSERT_TRUE(help && help->submenu());
    help->submenu()->itemWithTitle("Tutorials")->performAction();
    alertpanel::presenter.reset();
    EXPECT_EQ(titles, std::vector<std::string>{"No link is set"});
}

// File > Import Files... asks for files with its panel and appends them to the first media page.
TEST_F(NewUserXvfbTest, ImportFilesAppendsToTheFirstPage) {
    const std::string folder = std::filesystem::temp_directory_path() / ("jexo-import-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<std::string> files = {folder + "/red.png", folder + "/blue.png"};
    for (const auto& [file, colour] : {std::pair{files[0], "red"}, std::pair{files[1], "blue"}})
        ASSERT_EQ(std::system(("convert -size 8x8 xc:" + std::string(colour) + " " + file).c_str()), 0);
    Ref<KXMediaPage> page = KXPageController::defaultController()->firstPage();
    ASSERT_TRUE(page);
    const size_t before = page->contentsCount();
    std::string title, message;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        title = panel.title();
        message = panel.message();
        return files;
    });
    logging::Capture log;
    Ref<ui::MenuItem> file = controller->menu()->itemWithTitle("File");
    ASSERT_TRUE(file && file->submenu());
    Ref<ui::MenuItem> import = file->submenu()->itemWithTitle("Import Files...");
    ASSERT_TRUE(import && import->isEnabled());
    import->performAction();
    ui::SavePanel::setTestHandler({});
    EXPECT_EQ(title, "Import Files");
    EXPECT_EQ(message, "Select files to add to the first page");
    EXPECT_TRUE(log.contains("JEXO5 added 2 files to the first media page in /Pages"));
    ASSERT_TRUE(
        ui::Application::sharedApplication()->runUntil([&] { return page->contentsCount() >= before + 2; }, 10));
    std::vector<std::string> names;
    for (const auto& f : page->contents()) names.push_back(std::filesystem::path(f->mediaFilePath()).filename());
    EXPECT_NE(std::find(names.begin(), names.end(), "red.png"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "blue.png"), names.end());
    std::filesystem::remove_all(folder);
}

// Every pane draws on the window's background: no black where it draws nothing, its labels
// readable, and nothing of the pane shown before (the OSC pane's tables) left on screen.
TEST_F(NewUserXvfbTest, PreferencesPanesDrawOnTheWindowBackground) {
    Ref<ui::MenuItem> app = controller->menu()->itemWithTitle("JEXO5");
    ASSERT_TRUE(app && app->submenu());
    Ref<ui::MenuItem> prefs = app->submenu()->itemWithTitle("Preferences...");
    ASSERT_TRUE(prefs && prefs->isEnabled());
    prefs->performAction();
    Ref<J5PrefsController> c = J5PrefsController::sharedController();
    ASSERT_TRUE(c);
    Ref<ui::Application> a = ui::Application::sharedApplication();
    ASSERT_TRUE(a->runUntil([&] { return c->window()->isExposed(); }, 10));
    auto blackShare = [](const ui::Image& shot, int fromX) {
        size_t black = 0, all = 0;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = fromX; x < shot.width(); x += 3, ++all) {
                const auto px = shot.colorAt(x, y);
                black += px.red < 0.05 && px.green < 0.05 && px.blue < 0.05;
            }
        return all ? double(black) / double(all) : 1.0;
    };
    const int listWidth = int(c->scrollView()->frame().origin.x);
    for (long i : {0L, 3L, 10L, 7L, 0L}) {
        c->displayPrefsForIndex(i);
        a->processEvents(0.3);
        Ref<ui::Image> shot = screenOf(c->window());
        ASSERT_TRUE(shot);
        keep(shot, "preferences-pane-" + std::to_string(i) + ".png");
        EXPECT_LT(blackShare(*shot, listWidth), 0.05) << "pane " << i;
    }
    // The buttons pane after the OSC pane: where the OSC tables were (white), the background.
    Ref<ui::Image> shot = screenOf(c->window());
    ASSERT_TRUE(shot);
    const auto below = shot->colorAt(listWidth + 560, 300), label = shot->colorAt(listWidth + 5, 5);
    EXPECT_LT(below.red, 0.99) << "no table left behind";
    EXPECT_GT(label.red, 0.5) << "the label draws on a light background";
    // Every choice of a radio group shows: the group keeps its rows' height.
    auto buttons = std::dynamic_pointer_cast<J5ButtonPrefsController>(c->paneForIndex(0));
    ASSERT_TRUE(buttons);
    const Ref<ui::View>& group = buttons->radioMatrixMIDIOSC->view();
    ASSERT_EQ(group->subviews().size(), 3u);
    for (const auto& choice : group->subviews())
        EXPECT_TRUE(group->bounds().containsRect(choice->frame()))
            << choice->frame().y() << " in a group " << group->bounds().height() << " high";
    c->window()->orderOut();
}
}  // namespace
