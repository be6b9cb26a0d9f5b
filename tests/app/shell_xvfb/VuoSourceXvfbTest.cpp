// A Vuo composition as a layer's source on a real X server: a generator written to the user
// folder's "vuoSources" is offered in a layer's source tab, whose sources pop-up plays it; its
// published inputs then show in the tab as a UI builder, one view per input (a font-menu input as
// the fonts' pop-up), stacked at the panel's width, and "Main Output" shows the composition's
// frames (the stand-in runtime's checkerboard). A slider clicked at its right end and a font
// picked from the pop-up reach the composition at its next render. A text source played there
// shows, above its text, the element that picks its composition among the library's text
// sources; a pick loads that composition with the text kept, and a project saved and opened again
// plays the picked one with the stepper's modes. A text input's string element turned upright
// by the User Interface Inspector's grid (Grid Mode, Rotate) shows its text turned on screen, and
// a click there edits it upright and typing reaches the composition.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QLineEdit>
#include <QTest>

#include "../render/RenderTestSupport.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/SourceElements.h"
#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/elements/text/StringElementTextFieldView.h"
#include "app/foundation/menus/KXFontUtils.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/vuo/MediaPlayerVuo.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/shell/startup/ShellStartup.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/private/ViewBacking.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"
#include "tests/support/QCCompositionFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace {
using rendertest::RGBA;

const std::string kStripes =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h|<level>l|"
    "<labelFontMenu>f|<inverted>i\" _width_type=\"VuoInteger\" _height_type=\"VuoInteger\" "
    "_level_type=\"VuoReal\" _level=\"0\" _level_suggestedMin=\"0\" _level_suggestedMax=\"10\" "
    "_labelFontMenu_type=\"VuoText\" _inverted_type=\"VuoBoolean\"];\n"
    "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
    "_outputImage_type=\"VuoImage\"];\n}\n";

const std::string kCaption =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h|<caption>c\" "
    "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _caption_type=\"VuoText\" _caption=\"hello\"];\n"
    "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
    "_outputImage_type=\"VuoImage\"];\n}\n";

// Every test's compositions, written before the library first lists the folders (one process
// runs every test): generators and a text source to play, and two text sources to pick.
void writeCompositions() {
    assettest::writeFile(paths::userFolder() + "/vuoSources/Caption.vuo", kCaption);
    assettest::writeFile(paths::userFolder() + "/vuoSources/Stripes.vuo", kStripes);
    assettest::writeFile(paths::userFolder() + "/vuoSources/Words.vuo", assettest::vuoComposition(true));
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Crawl.vuo", assettest::vuoComposition(true));
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Ticker.vuo", assettest::vuoComposition(true));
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

// The box around the dark pixels of a view on screen, in the view's points from its top left,
// 3 points in from its edges (inside a field's frame); empty when none.
gfx::Rect inkOnScreen(const ui::View& view) {
    const gfx::Rect r = view.window()->convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const int width = int(r.width()), height = int(r.height());
    const std::vector<uint32_t> shown = xshot::grab(int(r.x()), int(screen.height() - r.maxY()), width, height);
    if (shown.size() != size_t(width * height)) return {};
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 3; y < height - 3; ++y)
        for (int x = 3; x < width - 3; ++x) {
            const uint32_t c = shown[size_t(y * width + x)];
            if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) >= 300) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return right < 0 ? gfx::Rect() : gfx::Rect(left, top, right - left + 1, bottom - top + 1);
}
}  // namespace

// Each test plays a composition from the sources pop-up of the source tab (shown in the
// workspace window) of a layer made with the Layers tab, once its panel shows that many inputs
// (the library lists the folder at its first use).
class VuoSourceXvfbTest : public ::testing::Test {
protected:
    // False (the test told) when a step fails.
    bool play(const std::string& title, size_t inputs) {
        writeCompositions();
        VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
        c = shellxvfb::launchWithNoLayers();
        Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
        auto player = layer ? std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer()) : nullptr;
        window = c->workspaceWindow();
        source = player ? shellxvfb::showSourceTab(*app, *c, layer) : nullptr;
        if (!source || source->window() != window.get()) {
            ADD_FAILURE() << "no source tab in the workspace window";
            return false;
        }
        if (!app->runUntil(
                [&] {
                    if (player->currentMediaSourceType() != SourceType::VuoGenerator)
                        builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), title);
                    const Ref<UIBuilderView> view = source->panelView();
                    return view && view->keys().size() == inputs;
                },
                20)) {
            ADD_FAILURE() << "the panel of " << title << " did not show";
            return false;
        }
        vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->currentSource());
        if (!vuo || !vuo->holder()) ADD_FAILURE() << title << " is not played";
        return vuo && vuo->holder();
    }
    void TearDown() override {
        if (c) c->tearDown();
        VuoCache::resetGlobalCacheForTesting();
    }

    Ref<AppController> c;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window;
    Ref<FilePlayerSourceView> source;
    Ref<MediaPlayerVuo> vuo;
};

TEST_F(VuoSourceXvfbTest, AVuoGeneratorPlayedFromTheSourceTabShowsItsInputsAndItsFramesInMainOutput) {
    ASSERT_TRUE(play("Stripes", 3));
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
}

TEST_F(VuoSourceXvfbTest, ATextSourcesElementPicksItsCompositionAmongTheLibrarysTextSourcesKeptByTheProject) {
    shell::installProjectProviders();
    const std::string sources = paths::userFolder() + "/vuoTextSources";
    ASSERT_TRUE(play("Words", 2));
    Ref<VuoCompHolder> holder = vuo->holder();
    EXPECT_EQ(holder->type(), VuoCompHolder::kTextSource);
    Ref<UIBuilderView> view = source->panelView();
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"TXTStyleControl", "txtFilePath"}));
    builderxvfb::expectEveryInputStacked(*view);
    auto element = std::dynamic_pointer_cast<TXTSrcElement>(holder->txtSrcElement());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->title(), "Text Source Composition");
    auto box = std::dynamic_pointer_cast<ElementBoxView>(view->controlForKey("TXTStyleControl"));
    ASSERT_TRUE(box);
    Ref<PopUpButtonUIObjectControl> pick = SourceElement::popUpControlIn(*box);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->popUp(), element->popUpButton());
    EXPECT_EQ(element->popUpButton()->menuItemCount(), 2) << "the library's two text sources";
    ASSERT_TRUE(element->selectedAsset());
    EXPECT_EQ(element->selectedAsset()->name(), "Crawl.vuo") << "the first one by default";
    EXPECT_TRUE(app->runUntil(mainOutputShowsTheCheckerboard, 20)) << "no composition frames in Main Output";

    // A pick on the placed pop-up loads that source's composition, keeping the text.
    vuo->setFileString("alpha beta");
    ASSERT_EQ(pick->window(), window.get());
    builderxvfb::choose(*window, *pick, "", "Ticker.vuo");
    ASSERT_TRUE(app->runUntil([&] { return holder->scene()->filePath() == sources + "/Ticker.vuo"; }, 20))
        << holder->scene()->filePath().value_or("<none>");
    EXPECT_EQ(vuo->holder(), holder);
    ASSERT_TRUE(holder->fileElement());
    EXPECT_EQ(holder->fileElement()->fileString(), "alpha beta");
    EXPECT_EQ(element->selectedAsset()->name(), "Ticker.vuo");
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<UIBuilderView> shown = source->panelView();
            return shown && shown->keys() == std::vector<std::string>{"TXTStyleControl", "txtFilePath"} &&
                   shown->controlForKey("TXTStyleControl");
        },
        20))
        << "the new composition's panel did not show the element";
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto in = holder->scene()->runnerInputValues();
            const auto text = in.find("txtFilePath");
            return text != in.end() && std::get<std::string>(text->second) == "alpha ";
        },
        20))
        << "the text's first unit did not reach the new composition";

    // The pick and the stepper's unit mode come back with the project.
    holder->fileElement()->parseModePopUpButton()->selectItemAtIndex(3);  // "line end"
    const std::string saved = paths::temporaryFolder() + "/vuo-text-show";
    Ref<ProjectFileManager> projects = ProjectFileManager::mainInstance();
    ASSERT_TRUE(projects->saveProject(saved));
    projects->newProject();
    ASSERT_TRUE(projects->openProject(saved + ".jexo5"));
    Ref<MediaPlayerVuo> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<Layer> l = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
            auto fp = l ? std::dynamic_pointer_cast<FilePlayer>(l->srcController()->filePlayer()) : nullptr;
            reopened = fp ? std::dynamic_pointer_cast<MediaPlayerVuo>(fp->currentSource()) : nullptr;
            const Ref<VuoCompHolder> h = reopened ? reopened->holder() : nullptr;
            // The open plays the stored item again, on a holder of its own.
            return h && h != holder && h->scene()->filePath() == sources + "/Ticker.vuo" && h->fileElement() &&
                   h->fileElement()->parseMode() == 3;
        },
        20))
        << "the layer did not come back playing the picked source with its unit mode";
    auto shown = std::dynamic_pointer_cast<TXTSrcElement>(reopened->holder()->txtSrcElement());
    ASSERT_TRUE(shown && shown->selectedAsset());
    EXPECT_EQ(shown->selectedAsset()->name(), "Ticker.vuo");
}

TEST_F(VuoSourceXvfbTest, ATurnedStringElementShowsItsTextTurnedAndIsEditedUpright) {
    ASSERT_TRUE(play("Caption", 1));
    Ref<UIBuilderView> view = source->panelView();
    ASSERT_EQ(view->keys(), std::vector<std::string>{"caption"});
    Ref<ElementBoxView> box = std::dynamic_pointer_cast<ElementBoxView>(view->controlForKey("caption"));
    ASSERT_TRUE(box);
    Ref<StringElementTextFieldView> field = shellxvfb::findSubview<StringElementTextFieldView>(box);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->stringValue(), "hello");
    EXPECT_FALSE(box->turned());

    // Inspect shows the panel in the User Interface Inspector: on the grid, turned, 12 cells wide.
    source->inspectButton()->performClick();
    Ref<UIBuilderInspector> pane = UIBuilderInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *pane, window));
    ASSERT_EQ(pane->inspectedBuilder(), view->panel());
    pane->gridModeButton()->performClick();
    pane->rotateButton()->performClick();
    pane->refresh();
    pane->editGridModeButton()->performClick();
    pane->refresh();
    ASSERT_FALSE(pane->widthItemHolder()->isHidden());
    pane->widthField()->setStringValue("12");
    pane->widthField()->sendAction();
    pane->refresh();
    pane->editGridModeButton()->performClick();
    ASSERT_FALSE(view->panel()->gridModeEditFlag()) << "out of grid editing, the items take the clicks";
    ASSERT_EQ(view->panel()->gridSize().width, 12);
    ASSERT_EQ(view->panel()->gridFrameForKey("caption"), gfx::Rect(0, 0, 2, 8));
    ASSERT_TRUE(app->runUntil([&] { return box->turned() && field->isTurned(); }, 10));
    EXPECT_GT(field->frame().height(), 2 * field->frame().width());
    auto scroll = shellxvfb::findSubview<ui::ScrollView>(source);
    ASSERT_TRUE(scroll);
    scroll->scrollRectToVisible(field->convertRectToView(field->bounds(), scroll->documentView().get()));
    ASSERT_TRUE(app->runUntil([&] { return field->visibleRect() == field->bounds(); }, 10))
        << "the field is not all in view";

    // On screen the text runs up the field from its bottom end.
    gfx::Rect ink;
    EXPECT_TRUE(app->runUntil(
        [&] {
            ink = inkOnScreen(*field);
            return ink.height() > 2 * ink.width() && ink.midY() > field->bounds().height() / 2;
        },
        10))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height() << "\n"
        << xshot::stacking();

    // A click edits it upright; the text typed and Return reach the composition.
    // A click reaching the window before it is active gives no focus. Without a window manager
    // X ignores an activation stamped before the focus fell back from the last test's closed
    // window: ask again until it holds.
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (!window->isKeyWindow()) window->makeKeyAndOrderFront();
            return window->isKeyWindow();
        },
        10))
        << "the window never became key\n"
        << xshot::stacking();
    const auto clickField = [&] {
        shellxvfb::click(*window, *field, {field->bounds().midX(), field->bounds().midY()});
    };
    clickField();
    auto* edit = static_cast<QLineEdit*>(ui::detail::widgetOf(field.get()));
    // Under load the activation may land after the click: activate and click again now and then.
    auto lastClick = std::chrono::steady_clock::now();
    int clicks = 1;
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (edit->hasFocus()) return true;
            if (std::chrono::steady_clock::now() - lastClick > std::chrono::milliseconds(500)) {
                if (!window->isKeyWindow()) window->makeKeyAndOrderFront();
                clickField();
                lastClick = std::chrono::steady_clock::now();
                ++clicks;
            }
            return false;
        },
        10))
        << "the field took no focus after " << clicks << " clicks, key " << window->isKeyWindow() << "\n"
        << xshot::stacking();
    // Out of focus the field shows turned again; a window that lost its activation is activated
    // and clicked again.
    int refocused = 0;
    EXPECT_TRUE(app->runUntil(
        [&] {
            if (!edit->hasFocus()) {
                ++refocused;
                if (!window->isKeyWindow()) window->makeKeyAndOrderFront();
                clickField();
                return false;
            }
            ink = inkOnScreen(*field);
            return ink.width() > ink.height();
        },
        10))
        << ink.width() << "x" << ink.height() << ", focus given again " << refocused << " times, key "
        << window->isKeyWindow() << ", field in its box "
        << (shellxvfb::findSubview<StringElementTextFieldView>(box) == field) << "\n"
        << xshot::stacking();
    edit->selectAll();
    QTest::keyClicks(edit, "typed");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(field->item()->stringValue(), "typed");
    EXPECT_TRUE(app->runUntil(
        [&] {
            const auto inputs = vuo->holder()->scene()->runnerInputValues();
            const auto it = inputs.find("caption");
            return it != inputs.end() && std::get<std::string>(it->second) == "typed";
        },
        20));
}

// A text stored with a Vuo text style plays, on a layer, on the Vuo source: the source tab shows
// the style's element, whose pick is what the item keeps, and a composition-scene style picked
// there moves the text to the composition source, through that style.
TEST_F(VuoSourceXvfbTest, AVuoStyledTextPlaysOnTheVuoSourceAndAScenePickMovesIt) {
    namespace fs = std::filesystem;
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    const std::string scenes = paths::userFolder() + "/qcTextSources",
                      sources = paths::userFolder() + "/vuoTextSources";
    fs::create_directories(scenes);
    fs::copy_file(qcfixtures::at("Crawl.qtz"), scenes + "/Crawl.qtz", fs::copy_options::overwrite_existing);
    writeCompositions();
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    c = shellxvfb::launchWithNoLayers();
    AssetMgrTXTIMG::tearDownMainInstance();  // the scene style is listed too
    assettest::scannedTXTIMG()->waitForBuilds();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    window = c->workspaceWindow();
    source = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(player && source && source->window() == window.get());

    const std::string txt = testenv::makeTempFolder("vuo-styled") + "/words.txt";
    std::ofstream(txt) << "hello vuo";
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(txt, kxfiletype::Text);
    ASSERT_TRUE(item);
    item->setAttribute(Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", "Ticker.vuo"}})}}),
                       "TXTStyleControl");
    player->loadFile(item);
    Ref<PopUpButtonUIObjectControl> pick;
    ASSERT_TRUE(app->runUntil(
        [&] {
            vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->currentSource());
            const Ref<UIBuilderView> view = source->panelView();
            auto box =
                view ? std::dynamic_pointer_cast<ElementBoxView>(view->controlForKey("TXTStyleControl")) : nullptr;
            pick = box ? SourceElement::popUpControlIn(*box) : nullptr;
            // The stored style reached the source with the first frame.
            return vuo && vuo->holder() && vuo->holder()->scene()->filePath() == sources + "/Ticker.vuo" && pick &&
                   pick->window() == window.get() && layer->pendingAttributes().empty();
        },
        20))
        << "the text plays on source " << int(player->currentMediaSourceType());

    // A pick is what the item keeps.
    builderxvfb::choose(*window, *pick, "", "Crawl.vuo");
    ASSERT_TRUE(app->runUntil([&] { return vuo->holder()->scene()->filePath() == sources + "/Crawl.vuo"; }, 20));
    // What the layer writes back to its item (on a save, an eject) is the pick.
    EXPECT_EQ(layer->valueForAttributeKey("TXTStyleControl")["PUB"]["selectedItemName"], Value("Crawl.vuo"));

    // The scene style moves the text.
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<UIBuilderView> view = source->panelView();
            auto box =
                view ? std::dynamic_pointer_cast<ElementBoxView>(view->controlForKey("TXTStyleControl")) : nullptr;
            pick = box ? SourceElement::popUpControlIn(*box) : nullptr;
            return pick && pick->window() == window.get();
        },
        20));
    builderxvfb::chooseAnywhere(*window, *pick, "Crawl.qtz");
    EXPECT_TRUE(
        app->runUntil([&] { return !player->loading() && player->currentMediaSourceType() == SourceType::Text; }, 20))
        << "the text stayed on source " << int(player->currentMediaSourceType());
    EXPECT_EQ(player->currentFile(), item);
    EXPECT_EQ(item->attributeForKey("TXTStyleControl")["PUB"]["selectedItemName"], Value("Crawl.qtz"));
    AssetMgrTXTIMG::tearDownMainInstance();
    fs::remove_all(scenes);
}
