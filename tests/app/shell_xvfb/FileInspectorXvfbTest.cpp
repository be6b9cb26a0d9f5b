// The file inspector on a real X server, reached as a user does: File > File Browser, a click
// on a movie's row, Windows > Inspector. The movie plays in the shared Preview; an opacity and a
// crop stored through the inspector's editors show in the Preview and in "Main Output" on a
// layer playing the movie; the corner-pin editor and an image-filter mode's parameter panel
// (with its Inspect button) show in the Composition tab; Set Icon gives the item an icon from
// the preview. A generator's parameter panel and a text item's style editor, stepper and preset
// list show in the Source tab, as do a text composition's stepper and preset list.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../render/RenderTestSupport.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/filebrowser/FIEditors.h"
#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/FileInspector.h"
#include "app/filebrowser/FileInspectorTriggerController.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/library/items/KXFileManager.h"
#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "app/players/sources/text/MediaPlayerText.h"
#include "app/players/sources/vuo/MediaPlayerVuo.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/shell/startup/AppController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/app/filebrowser/PanelFilter.h"
#include "tests/app/shell_xvfb/FileInspectorXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> columnTitles(const Ref<ui::TableView>& table) {
    std::vector<std::string> out;
    for (const Ref<ui::TableColumn>& c : table->tableColumns()) out.push_back(c->title());
    return out;
}
rendertest::RGBA previewAt(double fx) {
    const readback::RGBAFrame f = AssetRefBufferViewInspector::mainInstance()->lastDrawnFrame();
    if (f.width < 4 || f.height < 4) return {};
    const size_t i = (size_t(f.height / 2) * size_t(f.width) + size_t(f.width * fx)) * 4;
    return {f.pixels[i], f.pixels[i + 1], f.pixels[i + 2], f.pixels[i + 3]};
}
}  // namespace

TEST(FileInspectorXvfbTest, AnItemChosenInTheFileBrowserPlaysInThePreviewAndStoresOpacityAndCrop) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    // A movie red on its left half and blue on its right.
    const std::string folder = testenv::makeTempFolder("inspected");
    const std::string made = mediafix::make(
        "fix_halves.mov",
        "ffmpeg -v error -y -f lavfi -i \"color=c=red:s=64x48:r=10:d=2,drawbox=x=32:y=0:w=32:h=48:color=blue:t=fill\" "
        "-c:v mjpeg -q:v 1");
    ASSERT_FALSE(made.empty());
    fs::copy_file(made, folder + "/halves.mov");

    // File > File Browser, the movie's row clicked: the file inspector shows it.
    Ref<KXFile> item;
    Ref<ui::Window> inspectorWindow;
    ASSERT_NO_FATAL_FAILURE(shellxvfb::inspectTheOnlyItem(*c, folder, item, inspectorWindow));
    Ref<FileInspector> inspector = FileInspector::shared();
    EXPECT_EQ(inspector->pathField()->stringValue(), folder + "/halves.mov");
    std::vector<std::string> tabs;
    for (const auto& t : inspector->tabView()->tabViewItems()) tabs.push_back(t->label());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Attributes", "Source", "FX", "Composition", "Outline"}));
    EXPECT_EQ(columnTitles(inspector->triggerController()->outlineView()),
              (std::vector<std::string>{"Name", "Stored", "Value"}));
    for (const auto& b : {inspector->applyButton(), inspector->revertButton(), inspector->cancelButton(),
                          inspector->setIconButton(), inspector->enableFXChainAttributeButton()})
        EXPECT_TRUE(b && b->superview());

    // The item plays in the inspector's own player and shows in the shared Preview.
    ASSERT_TRUE(
        app->runUntil([&] { return !inspector->fileIsLoading() && inspector->editorForKey("compCropGroup"); }, 20));
    rendertest::RGBA seen;
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = previewAt(0.75);
            return rendertest::near(seen, {0, 0, 254, 255}, 40);
        },
        20))
        << seen;
    // The composition tab's editors: the opacity editor shows the preview's own slider.
    inspector->tabView()->selectTabViewWithTitle("Composition");
    ASSERT_EQ(inspector->tabView()->selectedTabViewIndex(), 3);
    auto opacity = std::dynamic_pointer_cast<FIControlEditor>(inspector->editorForKey("compOpacityGroup"));
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->model(), std::static_pointer_cast<KXUIObject>(inspector->compController()->alphaSlider()));
    EXPECT_EQ(opacity->infoTextField()->stringValue(), "<Use Layer Setting>");
    opacity->enableButton()->performClick();  // enabled
    inspector->compController()->alphaSlider()->setDoubleValue(0.5);
    auto crop = std::dynamic_pointer_cast<FITextFieldObject>(inspector->editorForKey("compCropGroup"));
    ASSERT_TRUE(crop);
    crop->enableButton()->performClick();
    crop->textField()->setStringValue("{{0, 0}, {0.5, 1}}");
    crop->textField()->sendAction();
    inspector->applyButton()->performClick();
    EXPECT_EQ(item->attributeForKey("compOpacity"), Value(0.5));
    EXPECT_EQ(item->attributeForKey("compCrop"), Value("{{0, 0}, {0.5, 1}}"));
    // The cropped preview shows the red half only.
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = previewAt(0.75);
            return rendertest::near(seen, {254, 0, 0, 255}, 40);
        },
        20))
        << seen;

    // The corner-pin editor in the same tab shows the preview's quad.
    auto quad = std::dynamic_pointer_cast<FIQuadSpriteView>(inspector->editorForKey("compQuad"));
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->quadSpriteView()->window(), inspectorWindow.get());
    EXPECT_EQ(quad->quadSpriteView()->compQuad(), inspector->compController()->compQuadQuad());
    // An image-filter composition mode brings its parameter panel; "Inspect" shows it in the
    // panel inspector. Back to the plain mode, the panel's editor goes.
    PanelFilter::registerOnce();
    ASSERT_TRUE(inspector->compController()->selectCompModeNamed("Test Panel"));
    Ref<FIUIBuilderObject> panel;
    ASSERT_TRUE(app->runUntil(
        [&] {
            panel = std::dynamic_pointer_cast<FIUIBuilderObject>(inspector->editorForKey("CompositeeCIUIBuilder"));
            return panel && panel->uiBuilder() && panel->inspectButton()->window() == inspectorWindow.get();
        },
        20));
    EXPECT_EQ(panel->uiBuilder(), inspector->compController()->parameterPanel());
    panel->inspectButton()->performClick();
    EXPECT_TRUE(UIBuilder::classInspector()->inspectedObjects()->lockContainsIdenticalPtr(panel->uiBuilder()));
    UIBuilder::uninspectThisObject(panel->uiBuilder());
    ASSERT_TRUE(inspector->compController()->selectCompModeNamed("OpenGL- Add"));
    EXPECT_TRUE(app->runUntil([&] { return !inspector->editorForKey("CompositeeCIUIBuilder"); }, 20));

    // A layer playing the item applies both: dark red on the left, nothing where blue was.
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);
    player->loadFile(item);
    auto at = [&](double fx) {
        Ref<Canvas> canvas = Canvas::mainCanvas();
        const rendertest::Picture p = rendertest::readBuffer(canvas->sTap()->allocAndSafelyGetBuffer());
        return p.width < 4 ? rendertest::RGBA{} : p.at(int(p.width * fx), p.height / 2);
    };
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = at(0.25);
            return rendertest::near(seen, {127, 0, 0, 255}, 40);
        },
        20))
        << seen;
    EXPECT_TRUE(rendertest::near(at(0.75), {0, 0, 0, 255}, 24)) << at(0.75);

    // Set Icon: the next preview frame becomes the item's icon, 256 points wide for the
    // half-width crop of a 64 x 48 movie (32 x 48: taller than wide).
    item->setIcon({});
    inspector->setIconButton()->performClick();
    ASSERT_TRUE(app->runUntil([&] { return !item->copyLockRetainedIcon().empty(); }, 20));
    Ref<ui::Image> icon = ui::Image::imageWithData(item->copyLockRetainedIcon());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size().height, 256);
    EXPECT_NEAR(icon->size().width, 32.0 * 256 / 48, 1);
    c->tearDown();
}

// A generator chosen in the browser shows its source's editors once it has loaded: the Source
// tab holds the preview's own parameter panel, and a value set there is stored on Apply.
TEST(FileInspectorXvfbTest, AGeneratorsParameterPanelShowsInTheSourceTabAndIsStored) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("generator");
    std::ofstream(folder + "/Level.fs")
        << R"(/*{"CATEGORIES": ["Inspected Sources"], "INPUTS": [{"NAME": "level", "TYPE": "float", "DEFAULT": 0.5}]}*/
void main() { gl_FragColor = vec4(level, 0.0, 1.0 - level, 1.0); })";

    Ref<KXFile> item;
    Ref<ui::Window> inspectorWindow;
    ASSERT_NO_FATAL_FAILURE(shellxvfb::inspectTheOnlyItem(*c, folder, item, inspectorWindow));
    Ref<FileInspector> inspector = FileInspector::shared();

    inspector->tabView()->selectTabViewWithTitle("Source");
    Ref<FIUIBuilderObject> panel;
    ASSERT_TRUE(app->runUntil(
        [&] {
            panel = std::dynamic_pointer_cast<FIUIBuilderObject>(inspector->editorForKey("ISFUIBuilder"));
            // The panel's controls come with the generator's load, which may end after the panel.
            return !inspector->fileIsLoading() && panel && panel->uiBuilder() &&
                   panel->uiBuilder()->sliderForKey("level") &&
                   panel->inspectButton()->window() == inspectorWindow.get();
        },
        30))
        << "loading " << inspector->fileIsLoading() << ", editor " << bool(panel);
    Ref<UIBuilder> preview = inspector->filePlayer()->currentSource()->sourcePanel();
    ASSERT_TRUE(preview);
    EXPECT_EQ(panel->uiBuilder(), preview) << "the editor shows the preview's own panel";
    Ref<SliderUIObject> level = preview->sliderForKey("level");
    ASSERT_TRUE(level);
    level->setValueWithRangedValue(0.25);
    panel->enableButton()->performClick();
    inspector->applyButton()->performClick();
    const Value stored = item->attributeForKey("uiBuilderISF");
    ASSERT_TRUE(stored.isDictionary());
    EXPECT_EQ(stored, preview->createSnapshot());
    c->tearDown();
}

// A text item chosen in the browser shows its style editor, stepper and preset list in the
// Source tab: a style chosen there draws the preview in it, "next" steps the preview to the
// next word, and Apply stores the style and the stepper.
TEST(FileInspectorXvfbTest, ATextItemsStyleStepperAndPresetsAreInTheSourceTab) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("styled");
    std::ofstream(folder + "/words.txt") << "hello world";

    Ref<KXFile> item;
    Ref<ui::Window> inspectorWindow;
    ASSERT_NO_FATAL_FAILURE(shellxvfb::inspectTheOnlyItem(*c, folder, item, inspectorWindow));
    Ref<FileInspector> inspector = FileInspector::shared();
    inspector->tabView()->selectTabViewWithTitle("Source");
    Ref<FISrcElementChainObject> picker;
    Ref<FIFileElementChainObject> stepper;
    Ref<FILocalPresetItem> presets;
    ASSERT_TRUE(app->runUntil(
        [&] {
            picker = std::dynamic_pointer_cast<FISrcElementChainObject>(inspector->editorForKey("txtSrcElementGroup"));
            stepper =
                std::dynamic_pointer_cast<FIFileElementChainObject>(inspector->editorForKey("txtFileElementGroup"));
            presets = std::dynamic_pointer_cast<FILocalPresetItem>(inspector->editorForKey("localPresetItemGroup"));
            return !inspector->fileIsLoading() && picker && picker->popUpButton()->window() == inspectorWindow.get() &&
                   stepper && stepper->fileViews().fwd && presets && presets->localPresetItem();
        },
        30))
        << "picker " << bool(picker) << ", stepper " << bool(stepper) << ", presets " << bool(presets);
    auto source = std::dynamic_pointer_cast<MediaPlayerText>(inspector->filePlayer()->currentSource());
    ASSERT_TRUE(source);
    EXPECT_EQ(picker->popUpButton()->titleOfSelectedItem(), source->selectedStyleName());
    // A text item starts with an empty style stored, which the text source takes as none.
    EXPECT_EQ(picker->enableState(), ui::ControlState::On);
    EXPECT_EQ(picker->infoTextField()->stringValue(), "<Custom Setting>");
    EXPECT_EQ(stepper->fileElement(), source->fileElement()) << "the editor shows the preview's own stepper";
    EXPECT_EQ(stepper->name(), "Player Controls");
    EXPECT_EQ(presets->localPresetItem()->list(), source->localPresetItem());

    ASSERT_TRUE(picker->popUpButton()->selectItemWithTitle("Outlined Text"));
    picker->popUpButton()->sendAction();
    EXPECT_EQ(source->selectedStyleName(), "Outlined Text");

    // "next" in the editor: the preview's source draws the second word.
    auto drawn = [&] {
        std::vector<uint8_t> bytes;
        if (Ref<KXFrame> frame = source->allocAndRenderFrame(); frame && frame->img())
            for (const rendertest::RGBA& p : rendertest::readBuffer(frame->img()).pixels)
                bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
        return bytes;
    };
    EXPECT_EQ(source->fileElement()->currentString().value_or("").find("hello"), 0u);
    const std::vector<uint8_t> hello = drawn();
    ASSERT_FALSE(hello.empty());
    stepper->enableButton()->performClick();
    stepper->fileViews().fwd->performClick();
    EXPECT_EQ(source->fileElement()->currentString().value_or("").find("world"), 0u);
    const std::vector<uint8_t> world = drawn();
    EXPECT_FALSE(world.empty());
    EXPECT_NE(world, hello) << "the preview still shows the first word";

    inspector->applyButton()->performClick();
    EXPECT_EQ(item->attributeForKey("TXTStyleControl"),
              Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", Value("Outlined Text")}})}}));
    EXPECT_EQ(item->attributeForKey("TXTFileElement"), source->fileElement()->createSnapshot());
    c->tearDown();
}

// A Vuo text composition chosen in the browser shows the preview's own stepper and preset list
// in the Source tab: a unit chosen in the stepper and a preset stored from the strip are the
// preview's, and Apply stores both with the item.
TEST(FileInspectorXvfbTest, ATextCompositionsStepperAndPresetsShowInTheSourceTab) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("stepped");
    std::ofstream(folder + "/Words.vuo")
        << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h|<txtFile>t\" "
           "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _txtFile_type=\"VuoText\"];\n"
           "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";

    Ref<KXFile> item;
    Ref<ui::Window> inspectorWindow;
    ASSERT_NO_FATAL_FAILURE(shellxvfb::inspectTheOnlyItem(*c, folder, item, inspectorWindow));
    Ref<FileInspector> inspector = FileInspector::shared();
    inspector->tabView()->selectTabViewWithTitle("Source");
    Ref<FIFileElementChainObject> stepper;
    Ref<FILocalPresetItem> presets;
    ASSERT_TRUE(app->runUntil(
        [&] {
            stepper =
                std::dynamic_pointer_cast<FIFileElementChainObject>(inspector->editorForKey("txtFileElementGroup"));
            presets = std::dynamic_pointer_cast<FILocalPresetItem>(inspector->editorForKey("localPresetItemGroup"));
            return !inspector->fileIsLoading() && stepper && stepper->fileViews().box &&
                   stepper->fileViews().box->window() == inspectorWindow.get() && presets &&
                   presets->localPresetItem() && presets->localPresetItem()->window() == inspectorWindow.get();
        },
        30))
        << "loading " << inspector->fileIsLoading() << ", stepper " << bool(stepper) << ", presets " << bool(presets);
    auto source = std::dynamic_pointer_cast<MediaPlayerVuo>(inspector->filePlayer()->currentSource());
    ASSERT_TRUE(source && source->holder());
    Ref<FileElement> element = source->holder()->fileElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(stepper->fileElement(), element) << "the editor shows the preview's own element";
    EXPECT_EQ(stepper->name(), "Player Controls");
    EXPECT_EQ(stepper->infoTextField()->stringValue(), "<Use Layer Setting>");
    EXPECT_EQ(presets->localPresetItem()->list(), source->localPresetItem());

    // The stepper: "line end" chosen in the editor's unit menu is the preview's.
    stepper->enableButton()->performClick();
    stepper->fileViews().unit->noteActivated(3);
    EXPECT_EQ(element->parseMode(), 3);
    // The strip's "+" stores the preview's state as a preset of the preview's list.
    presets->enableButton()->performClick();
    const Ref<ButtonUIObjectControl>& plus = presets->localPresetItem()->plusButtonControl();
    ASSERT_TRUE(plus);
    // shownIn refreshed the inspector itself, so the chain manager's timer saw no change to lay out.
    InspectorChainManager::layOutChainViewsNow();
    // Scrolled to the preset editor, as a user would.
    ASSERT_TRUE(presets->view()->superview());
    for (ui::View* up = presets->view()->superview()->superview(); up; up = up->superview())
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(up)) {
            scroll->scrollRectToVisible(presets->view()->frame());
            break;
        }
    ASSERT_TRUE(
        app->runUntil([&] { return !plus->isHiddenOrHasHiddenAncestor() && !plus->visibleRect().isEmpty(); }, 20))
        << "hidden " << plus->isHiddenOrHasHiddenAncestor() << ", presets collapsed " << presets->collapsed();
    shellxvfb::click(*inspectorWindow, *plus, {plus->bounds().midX(), plus->bounds().midY()});
    ASSERT_TRUE(app->runUntil([&] { return source->localPresetItem()->presetNames().size() == 1; }, 20));

    inspector->applyButton()->performClick();
    const Value steps = item->attributeForKey("TXTFileElement");
    ASSERT_TRUE(steps.isDictionary());
    EXPECT_EQ(steps["ParsMdeB"], element->parseModePopUpButton()->createSnapshot());
    const Value list = item->attributeForKey("vuoLclPrestAttrib");
    ASSERT_TRUE(list.isDictionary());
    EXPECT_EQ(list["prsts"].asArray().size(), 1u);
    c->tearDown();
}
