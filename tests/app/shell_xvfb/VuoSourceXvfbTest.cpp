// A Vuo composition as a layer's source on a real X server: a generator written to the user
// folder's "vuoSources" is offered in a layer's source tab, whose sources pop-up plays it; its
// published inputs then show in the tab as a UI builder, one view per input (a font-menu input as
// the fonts' pop-up), stacked at the panel's width, and "Main Output" shows the composition's
// frames (the stand-in runtime's checkerboard). A slider clicked at its right end and a font
// picked from the pop-up reach the composition at its next render.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../render/RenderTestSupport.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/menus/KXFontUtils.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/vuo/MediaPlayerVuo.h"
#include "app/render/controllers/LayerSrcController.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"

namespace {
namespace fs = std::filesystem;
using rendertest::RGBA;

void writeGenerator() {
    fs::create_directories(paths::userFolder() + "/vuoSources");
    std::ofstream(paths::userFolder() + "/vuoSources/Stripes.vuo")
        << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h|<level>l|"
           "<labelFontMenu>f|<inverted>i\" _width_type=\"VuoInteger\" _height_type=\"VuoInteger\" "
           "_level_type=\"VuoReal\" _level=\"0\" _level_suggestedMin=\"0\" _level_suggestedMax=\"10\" "
           "_labelFontMenu_type=\"VuoText\" _inverted_type=\"VuoBoolean\"];\n"
           "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
}

// Whether the middle row of "Main Output" shows both greys of the checkerboard.
bool mainOutputShowsTheCheckerboard() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    if (p.width < 32 || p.height < 4) return false;
    bool dark = false, light = false;
    for (int x = 0; x < p.width; ++x) {
        const RGBA c = p.at(x, p.height / 2);
        dark = dark || rendertest::near(c, RGBA{64, 64, 64, 255}, 12);
        light = light || rendertest::near(c, RGBA{192, 192, 192, 255}, 12);
    }
    return dark && light;
}

// Opens a pop-up control's menu and takes the first entry of that title at any depth.
void chooseAnywhere(ui::Window& window, PopUpButtonUIObjectControl& control, const std::string& title) {
    std::function<Ref<ui::MenuItem>(ui::Menu&)> find = [&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const Ref<ui::MenuItem>& item : menu.items()) {
            if (item->title() == title) return item;
            if (item->submenu())
                if (Ref<ui::MenuItem> found = find(*item->submenu())) return found;
        }
        return nullptr;
    };
    ui::Menu::setTestHandler(find);
    shellxvfb::click(window, control, {control.bounds().width() / 3, control.bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
}
}  // namespace

TEST(VuoSourceXvfbTest, AVuoGeneratorPlayedFromTheSourceTabShowsItsInputsAndItsFramesInMainOutput) {
    writeGenerator();
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);

    // A click on the layer's row shows its source tab in the workspace window.
    Ref<ui::Window> window = c->workspaceWindow();
    const Ref<KXNSOutlineView>& outline = WorkspaceInspector::mainInstance()->projLayers()->outlineView();
    long row = -1;
    ASSERT_TRUE(app->runUntil([&] { return (row = outline->rowForItem(layer)) >= 0; }, 10));
    const gfx::Rect r = outline->rectOfRow(row);
    shellxvfb::click(*window, *outline, {r.midX(), r.midY()});
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(panels);
    ASSERT_TRUE(app->runUntil([&] { return shellxvfb::layerShownInWorkspace(*c, panels); }, 10));
    Ref<FilePlayerSourceView> source = shellxvfb::findSubview<FilePlayerSourceView>(panels->srcTab()->contentView());
    ASSERT_TRUE(source);
    ASSERT_EQ(source->window(), window.get());

    // The composition from the sources pop-up (the library lists the folder at its first use).
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::VuoGenerator)
                chooseAnywhere(*window, *source->sourcesPopUp(), "Stripes");
            const Ref<UIBuilderView> view = source->panelView();
            return view && view->keys().size() == 3;
        },
        20))
        << "the composition's panel did not show";
    auto vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->currentSource());
    ASSERT_TRUE(vuo && vuo->holder());
    Ref<UIBuilderView> view = source->panelView();
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"level", "labelFontMenu", "inverted"}));
    builderxvfb::expectEveryInputStacked(*view);
    EXPECT_EQ(view->panel(), vuo->holder()->uiBuilder());
    EXPECT_TRUE(app->runUntil(mainOutputShowsTheCheckerboard, 20)) << "no composition frames in Main Output";

    // The slider at its right end and a font from the fonts' pop-up reach the composition.
    Ref<SliderUIObjectControl> level = view->sliderForKey("level");
    Ref<PopUpButtonUIObjectControl> font = view->popUpForKey("labelFontMenu");
    ASSERT_TRUE(level && font && view->buttonForKey("inverted"));
    ASSERT_EQ(level->window(), window.get());
    shellxvfb::click(*window, *level, {level->bounds().width() - 1, level->bounds().height() / 2});
    const std::vector<std::string> fonts = KXFontUtils::availableFonts();
    ASSERT_FALSE(fonts.empty());
    builderxvfb::choose(*window, *font, "", fonts.back());
    const auto received = [&](const std::string& key) {
        return vuo->holder()->scene()->runnerInputValues().count(key) > 0;
    };
    ASSERT_TRUE(app->runUntil([&] { return received("level") && received("labelFontMenu"); }, 20));
    const auto inputs = vuo->holder()->scene()->runnerInputValues();
    EXPECT_GT(std::get<double>(inputs.at("level")), 9.5);
    EXPECT_EQ(std::get<std::string>(inputs.at("labelFontMenu")), fonts.back());
    c->tearDown();
    VuoCache::resetGlobalCacheForTesting();
}
