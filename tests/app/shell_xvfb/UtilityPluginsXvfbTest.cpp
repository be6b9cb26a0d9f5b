// The small plug-ins on a real X server: the Plugins tab's new-plug-in menu makes a sticky note,
// a message display and a performance display, each in its own window: the note shows its text
// on the theme's grey, the message display lists a message that liblo's oscsend sent to
// 127.0.0.1, and the performance display draws a graph row for the canvas and for a test
// pattern layer; the two-channel mixer takes two test patterns from its window's pop-ups and
// its crossfader moves their opacities; the preview shows "Main Output" as the main window's
// preview does, and its opacity slider is the previewed layer's; the video buffer records
// "Main Output", lists the frames in "Video Buffer Options" and plays them on its own tap, at a
// fixed rate chosen there.

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "app/foundation/ground/ClickColorObject.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/utility/CommDisplay.h"
#include "app/plugins/utility/Performance.h"
#include "app/plugins/utility/PerformanceGraphView.h"
#include "app/plugins/utility/Preview.h"
#include "app/plugins/utility/PreviewView.h"
#include "app/plugins/utility/StickyPlugin.h"
#include "app/plugins/utility/TwoChannelMixer.h"
#include "app/plugins/utility/VideoBufferPlugin.h"
#include "app/project/ProjLayers.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/services/BufferReadback.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
// The screen pixel at a point of a view (0xRRGGBB).
uint32_t screenPixel(const ui::View& view, gfx::Point inView) {
    const gfx::Point inWindow = view.convertPointToView(inView, nullptr);
    const gfx::Rect onScreen = view.window()->convertRectToScreen(gfx::Rect(inWindow.x, inWindow.y, 1, 1));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const std::vector<uint32_t> px =
        xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 1), 1, 1);
    return px.empty() ? 0xFFFFFFFF : px[0] & 0xFFFFFF;
}

bool near(uint32_t rgb, int r, int g, int b, int tolerance = 16) {
    return std::abs(int(rgb >> 16 & 0xFF) - r) <= tolerance && std::abs(int(rgb >> 8 & 0xFF) - g) <= tolerance &&
           std::abs(int(rgb & 0xFF) - b) <= tolerance;
}

// Makes a plug-in from the tab's new-plug-in menu and waits for its window on screen.
template <class T>
Ref<T> makeFromMenu(ProjPluginsView& section, const std::string& type) {
    const Ref<ui::PopUpButton>& menu = section.newPluginMenu();
    const auto titles = menu->itemTitles();
    auto item = std::find(titles.begin(), titles.end(), type);
    if (item == titles.end()) {
        ADD_FAILURE() << type << " is not in the new-plug-in menu";
        return nullptr;
    }
    menu->noteActivated(int(item - titles.begin()));
    Ref<T> made;
    for (const auto& plugin : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto p = std::dynamic_pointer_cast<T>(plugin)) made = p;
    Ref<DragTabWindow> window = made ? made->dragTabWindow() : nullptr;
    if (!window) {
        ADD_FAILURE() << type << " has no window";
        return nullptr;
    }
    if (!ui::Application::sharedApplication()->runUntil(
            [&] { return window->isVisible() && window->isExposed() && window->selectedController() == made; }, 10))
        ADD_FAILURE() << type << "'s window is not on screen";
    return made;
}
// The item control below a view that shows a model.
Ref<KXUIObjectControl> controlShowing(const Ref<ui::View>& view, const Ref<KXUIObject>& model) {
    if (!view) return nullptr;
    if (auto c = std::dynamic_pointer_cast<KXUIObjectControl>(view); c && c->myObject() == model) return c;
    for (const Ref<ui::View>& sub : view->subviews())
        if (Ref<KXUIObjectControl> c = controlShowing(sub, model)) return c;
    return nullptr;
}
// A click in a control's window, Shift held or not.
void clickIn(ui::Window& window, const ui::View& view, uint64_t modifiers = 0) {
    const gfx::Point at = view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, modifiers));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, modifiers));
}
// Picks the tap in a plug-in's tap pop-up once its menu lists it.
void chooseTap(PopUpButtonUIObject& popUp, const std::string& tap) {
    EXPECT_TRUE(ui::Application::sharedApplication()->runUntil(
        [&] {
            popUp.selectItemWithIndentedTitle(tap, true);
            const std::string shown = popUp.titleOfSelectedItem();
            const size_t start = shown.find_first_not_of(' ');
            return start != std::string::npos && shown.substr(start) == tap;
        },
        10))
        << tap;
}
}  // namespace

TEST(UtilityPluginsXvfbTest, EachSmallPlugInOpensItsWindowFromTheMenu) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);

    // The sticky note: typed text on the theme's grey (0.552941 → 141).
    Ref<StickyPlugin> sticky = makeFromMenu<StickyPlugin>(*section, "Sticky");
    ASSERT_TRUE(sticky);
    Ref<ui::TextView> note = sticky->textView();
    ASSERT_TRUE(note && note->window() == sticky->dragTabWindow().get());
    note->setString("Encore: track 9");
    note->setNeedsDisplay(true);
    EXPECT_TRUE(app->runUntil(
        [&] {
            return near(screenPixel(*note, {note->bounds().maxX() - 20, 10}), 141, 141, 141);
        },
        10))
        << std::hex << screenPixel(*note, {note->bounds().maxX() - 20, 10});
    EXPECT_EQ(sticky->createSnapshot()["isEditable"].toBool(false), true);
    KXPlugin::inspectThisObject(sticky);
    Ref<StickyPluginOptionsInspector> stickyInspector = StickyPluginOptionsInspector::shared();
    EXPECT_TRUE(app->runUntil(
        [&] { return stickyInspector->chain() != nullptr && stickyInspector->titleText() == "(Sticky 1)"; }, 10));

    // The message display: OSC picked from its window's pop-up, a message from oscsend listed.
    Ref<CommDisplay> display = makeFromMenu<CommDisplay>(*section, "Comm Display");
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->typeModel()->itemWithTitle(std::string("OSC")));
    display->typeModel()->selectItemWithTitle(std::string("OSC"), true);
    EXPECT_TRUE(app->runUntil([&] { return display->kind() == CommDisplay::Kind::OSC; }, 10));
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "utility");
    ASSERT_TRUE(input);
    ASSERT_EQ(devtest::oscsend(input->port(), "/utility/hello", "f", "0.5"), 0);
    EXPECT_TRUE(app->runUntil([&] { return display->shownText() == "0.5 : /utility/hello\n"; }, 20))
        << display->shownText();
    EXPECT_EQ(display->contentsField()->window(), display->dragTabWindow().get());
    manager->prepareToBeDeleted();
    // Clicking Clear empties the list and leaves the inspectors as they are; Pause inspects.
    {
        Ref<KXUIObjectControl> clear = controlShowing(display->contentView(), display->clearModel());
        Ref<KXUIObjectControl> pause = controlShowing(display->contentView(), display->pauseModel());
        ASSERT_TRUE(clear && pause);
        ButtonUIObject::uninspectAll();
        clickIn(*display->dragTabWindow(), *clear);
        EXPECT_TRUE(app->runUntil([&] { return display->shownText().empty(); }, 10)) << display->shownText();
        EXPECT_EQ(ButtonUIObject::firstInspectedObject(), nullptr);
        clickIn(*display->dragTabWindow(), *pause);
        EXPECT_EQ(ButtonUIObject::firstInspectedObject(), display->pauseModel());
        clickIn(*display->dragTabWindow(), *pause);
        EXPECT_FALSE(display->paused());
        ButtonUIObject::uninspectAll();
    }

    // The performance display: a row with a graph for the canvas and for a new test pattern.
    Ref<Canvas> canvas = Canvas::mainCanvas();
    ASSERT_TRUE(canvas);
    Ref<ui::MenuItem> pattern = c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer");
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();
    Ref<Layer> layer = canvas->layerArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(layer && layer->layerName());
    const std::string layerName = *layer->layerName();
    Ref<Performance> perf = makeFromMenu<Performance>(*section, "Performance");
    ASSERT_TRUE(perf);
    Ref<PerformanceGraphView> graphs = perf->graphView();
    ASSERT_TRUE(graphs && graphs->window() == perf->dragTabWindow().get());
    const std::vector<std::string> rows{"Canvas", layerName};
    ASSERT_TRUE(
        app->runUntil([&] { return graphs->rowKeys() == rows && perf->historyFor(layerName).size() >= 3; }, 20));
    for (const std::string& key : rows) {
        SCOPED_TRACE(key);
        // The row's graph shows bars in green or red over its grey: the strip along the bars' foot.
        EXPECT_TRUE(app->runUntil(
            [&] {
                graphs->setNeedsDisplay(true);
                const gfx::Rect row = graphs->rowRect(key);
                const gfx::Point inWindow = graphs->convertPointToView(
                    {row.minX() + PerformanceGraphView::kLabelWidth, row.minY() + 2.5}, nullptr);
                const gfx::Rect onScreen =
                    graphs->window()->convertRectToScreen(gfx::Rect(inWindow.x, inWindow.y, 1, 1));
                const gfx::Rect screen = ui::Screen::screens().front()->frame();
                // Three pixel rows around the foot: a bar of a fast layer is one point tall.
                const std::vector<uint32_t> strip =
                    xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 2), 200, 3);
                return std::any_of(strip.begin(), strip.end(), [](uint32_t px) {
                    return near(px & 0xFFFFFF, 25, 204, 51, 40) || near(px & 0xFFFFFF, 230, 25, 25, 40);
                });
            },
            20));
    }
    // The two-channel mixer: both sides chosen in its window's pop-ups.
    pattern->performAction();
    Ref<Layer> second = canvas->layerArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(second && second != layer);
    Ref<TwoChannelMixer> mixer = makeFromMenu<TwoChannelMixer>(*section, "Two Channel Mixer");
    ASSERT_TRUE(mixer);
    chooseTap(*mixer->leftPopUp(), layer->sTap()->name());
    chooseTap(*mixer->rightPopUp(), second->sTap()->name());
    ASSERT_EQ(mixer->leftLayer(), layer);
    ASSERT_EQ(mixer->rightLayer(), second);
    for (double x : {0.0, 0.5, 1.0}) {
        mixer->crossfadeSlider()->setDoubleValueAndOutput(x, true, true);
        EXPECT_NEAR(layer->compController()->alphaSlider()->value(), 1 - x, 1e-6) << x;
        EXPECT_NEAR(second->compController()->alphaSlider()->value(), x, 1e-6) << x;
    }

    // The preview of "Main Output": the same picture as the main window's preview.
    Ref<Preview> preview = makeFromMenu<Preview>(*section, "Preview");
    ASSERT_TRUE(preview);
    chooseTap(*preview->tapPopUp(), "Main Output");
    Ref<PreviewView> shown = preview->previewView();
    ASSERT_TRUE(shown && shown->window() == preview->dragTabWindow().get());
    ASSERT_TRUE(app->runUntil([&] { return shown->hasPicture() && preview->lastBufferSize().width > 0; }, 20));
    // The preview's pixels on screen against "Main Output" read back from the canvas.
    // The middles of three of the pattern's eight bars, away from their edges.
    for (gfx::Point part : {gfx::Point{0.1875, 0.5}, gfx::Point{0.4375, 0.5}, gfx::Point{0.6875, 0.25}}) {
        uint32_t mine = 0, theirs = 0;
        EXPECT_TRUE(app->runUntil(
            [&] {
                std::optional<readback::RGBAFrame> out =
                    readback::uprightRGBA(canvas->sTap()->allocAndSafelyGetBuffer());
                if (!out) return false;
                const size_t px = size_t(double(out->height - 1) * (1 - part.y)) * size_t(out->width) +
                                  size_t(double(out->width - 1) * part.x);
                const uint8_t* rgba = out->pixels.data() + px * 4;
                theirs = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
                const gfx::Rect r = shown->imageRect();
                mine = screenPixel(*shown, {r.minX() + r.width() * part.x, r.minY() + r.height() * part.y});
                return near(mine, int(theirs >> 16), int(theirs >> 8 & 0xFF), int(theirs & 0xFF), 24);
            },
            20))
            << part.x << "," << part.y << std::hex << " " << mine << " " << theirs;
    }
    EXPECT_EQ(preview->statusText().rfind(std::to_string(int(preview->lastBufferSize().width)) + " x ", 0), 0u);
    // The still picture shown is not read back again.
    ASSERT_TRUE(app->runUntil([&] { return !preview->drawNow(); }, 20));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(preview->drawNow()) << "a still tap";
    // A press on the picture posts the colour under it, as an output window does (what the RGB
    // colour element's "Sample" takes): a bar's colour, opaque.
    {
        std::optional<ui::Color> clicked;
        NotificationToken token = NotificationCenter::defaultCenter().addObserver(
            ClickColorObject::kNotification, nullptr, [&](const Notification& n) {
                if (auto c = std::dynamic_pointer_cast<ClickColorObject>(n.object)) clicked = c->color();
            });
        const gfx::Rect r = shown->imageRect();
        const gfx::Point at = shown->convertPointToView({r.minX() + r.width() * 0.4375, r.midY()}, nullptr);
        preview->dragTabWindow()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
        preview->dragTabWindow()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
        NotificationCenter::defaultCenter().removeObserver(token);
        ASSERT_TRUE(clicked);
        const std::optional<readback::RGBAFrame> picture = readback::uprightRGBA(preview->shownPicture());
        ASSERT_TRUE(picture);
        const uint8_t* bar =
            picture->pixels.data() +
            (size_t(picture->height / 2) * size_t(picture->width) + size_t(picture->width * 0.4375)) * 4;
        EXPECT_NEAR(clicked->red, bar[0] / 255.0, 0.02);
        EXPECT_NEAR(clicked->green, bar[1] / 255.0, 0.02);
        EXPECT_NEAR(clicked->blue, bar[2] / 255.0, 0.02);
        EXPECT_EQ(clicked->alpha, 1);
        EXPECT_FALSE(shown->colorAt({r.minX() - 5, r.midY()})) << "nothing off the picture";
    }
    // Drawn on the GPU through the checkerboard filter, one pass a new picture.
    EXPECT_GT(shown->filterPasses(), 0u);
    EXPECT_TRUE(shown->shownBuffer()) << "the filter's output is what the view shows";
    // Previewing a layer: the panel's opacity slider is that layer's.
    chooseTap(*preview->tapPopUp(), second->sTap()->name());
    // The layer's crop: the preview shows the layer as cropped.
    ASSERT_TRUE(app->runUntil([&] { return preview->lastBufferSize().width > 8; }, 20));
    const gfx::Size whole = preview->lastBufferSize();
    second->compController()->setCropRect(gfx::Rect(0, 0, 0.5, 1));
    EXPECT_TRUE(app->runUntil(
        [&] {
            return std::abs(preview->lastBufferSize().width - whole.width / 2) <= 1 &&
                   preview->lastBufferSize().height == whole.height;
        },
        20))
        << preview->lastBufferSize().width << " x " << preview->lastBufferSize().height << " of " << whole.width;
    second->compController()->setCropRect(gfx::Rect(0, 0, 1, 1));
    EXPECT_TRUE(app->runUntil(
        [&] { return preview->opacitySlider()->model<SliderUIObject>() == second->compController()->alphaSlider(); },
        10));
    // And its composition-mode pop-up: a pick in the preview's window sets the layer's mode.
    Ref<PopUpButtonUIObjectControl> modes = preview->compPopUpButton();
    ASSERT_TRUE(app->runUntil([&] { return modes->popUp() == second->compController()->compModePopUpButton(); }, 10));
    ASSERT_EQ(modes->window(), preview->dragTabWindow().get());
    const std::string pick = second->compController()->compModePopUpButton()->titleOfSelectedItem() == "OpenGL- Add"
                                 ? "OpenGL- Over"
                                 : "OpenGL- Add";
    builderxvfb::chooseAnywhere(*preview->dragTabWindow(), *modes, pick);
    EXPECT_TRUE(app->runUntil(
        [&] { return second->compController()->compModePopUpButton()->titleOfSelectedItem() == pick; }, 10))
        << second->compController()->compModePopUpButton()->titleOfSelectedItem();
    // A Shift-click on the mode pop-up inspects it; one on the options' media-bin pop-up does not.
    {
        PopUpButtonUIObject::uninspectAll();
        clickIn(*preview->dragTabWindow(), *modes, ui::kShiftKeyMask);
        EXPECT_EQ(PopUpButtonUIObject::firstInspectedObject(), modes->popUp());
        PopUpButtonUIObject::uninspectAll();
        Ref<PreviewViewInspector> options = PreviewViewInspector::shared();
        Ref<KXUIObjectControl> bins = controlShowing(options->objectView(), options->mediaBrowserPopUpButton());
        ASSERT_TRUE(bins);
        bins->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {4, 4}, ui::kShiftKeyMask));
        EXPECT_EQ(PopUpButtonUIObject::firstInspectedObject(), nullptr);
    }
    // The canvas has no mode: previewing it detaches the pop-up.
    chooseTap(*preview->tapPopUp(), "Main Output");
    EXPECT_TRUE(app->runUntil([&] { return modes->popUp() == nullptr; }, 10));
    // Its opacity is the layer list's master fader: the preview's slider shows that.
    ASSERT_TRUE(ProjLayers::singleton() && ProjLayers::singleton()->masterFader());
    EXPECT_TRUE(app->runUntil(
        [&] { return preview->opacitySlider()->model<SliderUIObject>() == ProjLayers::singleton()->masterFader(); },
        10));

    // The video buffer: frames of "Main Output" recorded, listed and played on its own tap.
    Ref<VideoBufferPlugin> vb = makeFromMenu<VideoBufferPlugin>(*section, "Video Buffer");
    ASSERT_TRUE(vb);
    EXPECT_EQ(vb->transportControls()->uiView()->window(), vb->dragTabWindow().get());
    chooseTap(*vb->tapPopUp(), "Main Output");
    ASSERT_TRUE(app->runUntil([&] { return vb->rTap()->sender() != nullptr; }, 10));
    vb->bufferArray()->setMaxBuffers(4);
    vb->recButton()->setBoolValueAndOutput(true, true);
    ASSERT_TRUE(app->runUntil([&] { return !vb->recording(); }, 20)) << vb->bufferArray()->bufferCount();
    EXPECT_EQ(vb->bufferArray()->bufferCount(), 4u);
    KXPlugin::inspectThisObject(vb);
    Ref<VideoBufferPluginInspector> options = VideoBufferPluginInspector::shared();
    EXPECT_TRUE(app->runUntil([&] { return options->chain() != nullptr && options->rows().size() == 4; }, 10));
    Ref<KXTapReceive> output = KXTapReceive::initWithTapNamed(vb->pluginName());
    EXPECT_TRUE(app->runUntil([&] { return output->allocAndSafelyGetBuffer() != nullptr; }, 10))
        << "the output tap shows a recorded frame";
    EXPECT_GT(vb->transportControls()->durationInSeconds(), 0);
    // "Fixed" at 2 frames a second in the options: the four frames take 1.5 s of the transport,
    // and "Previous" holds the last frame reached.
    options->fpsPopUpButton()->noteActivated(1);
    options->fpsField()->setStringValue("2");
    options->fpsField()->noteReturnPressed();
    EXPECT_FLOAT_EQ(vb->bufferArray()->fps(), 2);
    EXPECT_TRUE(app->runUntil([&] { return std::abs(vb->transportControls()->durationInSeconds() - 1.5) < 1e-3; }, 10))
        << vb->transportControls()->durationInSeconds();
    options->interpolationPopUpButton()->noteActivated(1);
    EXPECT_EQ(vb->bufferArray()->interpolationMode(), VideoBufferArray::kHoldPrevious);
    output->prepareToBeDeleted();
    c->tearDown();
}
