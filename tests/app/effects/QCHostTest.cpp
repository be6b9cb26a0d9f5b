// The composition-scene host on files Python's plistlib wrote: one panel item per published
// input in the composition's order, with its port's range, default and name; the panel's changes
// reach the composition; outputs become nodes below a published address; an effect passes its
// frame on unchanged and a source gives a transparent frame.
#include <gtest/gtest.h>

#include "app/effects/qc/QCCompHolder.h"
#include "app/effects/qc/QCFXObject.h"
#include "app/elements/position/PositionElement.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/VidFXTapPublisher.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/support/QCCompositionFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace {
using namespace fxtest;
using K = UIBuilder::Kind;

class QCHostTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        // Without the fixture files the test stops here with this reason, before a holder fails on
        // a path that leads nowhere.
        ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    }
    static std::string at(const std::string& name) { return qcfixtures::at(name); }
    // A function that returns a value cannot use ASSERT, so this only records the failure; callers
    // assert on the result before they use it.
    Ref<QCCompHolder> holder(const std::string& path, int64_t type) {
        Ref<QCCompHolder> h = QCCompHolder::initWithFile(path, type, Canvas::sharedContext(), {32, 24});
        EXPECT_TRUE(h);
        return h;
    }
    // A composition of the given inputs written by our own writer (the port-class cases).
    std::string write(const std::string& name, const Value& inputs) {
        // The file lands in the fixture folder under the given name, so a second write of the same
        // name replaces the first.
        const std::string path = at(name);
        EXPECT_TRUE(plist::writeFile(
            path, Value::dictionary({{"rootPatch", Value::dictionary({{"publishedInputPorts", inputs}})}}),
            plist::Format::Binary));
        return path;
    }
};
}  // namespace

TEST_F(QCHostTest, EveryInputIsOneItemInTheCompositionsOrderWithItsRangeDefaultAndName) {
    // Both files are held to the same expectations, so the panel may not depend on which of them
    // it was read from.
    for (const char* file : {"Ports.qtz", "PortsXML.qtz"}) {
        SCOPED_TRACE(file);
        Ref<QCCompHolder> h = holder(at(file), QCCompHolder::kEffect);
        ASSERT_TRUE(h);
        // This reference lives inside the holder and is valid only as long as h is.
        const Ref<UIBuilder>& panel = h->uiBuilder();
        // The effect's own image input gets no item.
        ASSERT_EQ(panel->keys(),
                  (std::vector<std::string>{"Speed", "Scale", "Enabled", "Mode", "Caption", "Tint", "Overlay"}));
        EXPECT_EQ(h->portNames().fxInputImage, "inputImage");
        // Values are in the units of the port, not as a fraction of the range: Scale expects 2.5
        // within 0 to 10, not 0.25.
        const struct {
            const char* key;
            K kind;
            double min, max, value;
            const char* title;
        } sliders[] = {{"Speed", K::Slider, -1, 1, 0.5, "Speed"}, {"Scale", K::Slider, 0, 10, 2.5, "Scale"}};
        for (const auto& s : sliders) {
            Ref<SliderUIObject> slider = panel->sliderForKey(s.key);
            ASSERT_TRUE(slider) << s.key;
            EXPECT_EQ(slider->minRange(), s.min) << s.key;
            EXPECT_EQ(slider->maxRange(), s.max) << s.key;
            EXPECT_NEAR(slider->rangedValue(), s.value, 1e-6) << s.key;
            // The key may carry a splitter and the name after it; only the name is shown, while
            // lookups go on using the key.
            EXPECT_EQ(slider->sliderName(), s.title) << "a splitter's name leaves the key";
        }
        EXPECT_EQ(panel->kindForKey("Enabled"), K::Toggle);
        EXPECT_TRUE(panel->valueForKey("Enabled").boolValue());
        Ref<PopUpElement> mode = panel->popUpElementForKey("Mode");
        ASSERT_TRUE(mode);
        // The count and the selected title together show that the labels arrived and that the
        // default picked one of them.
        EXPECT_EQ(mode->popUpButton()->menuItemCount(), 3);
        EXPECT_EQ(mode->popUpButton()->titleOfSelectedItem(), "Slow");
        EXPECT_EQ(panel->kindForKey("Caption"), K::String);
        EXPECT_EQ(panel->kindForKey("Tint"), K::Color);
        EXPECT_NEAR(panel->valueForKey("Tint").color().blue(), 0.6, 1e-6);
        EXPECT_EQ(panel->kindForKey("Overlay"), K::TapInput);
        h->prepareToBeDeleted();
    }
}

// Feeds 13 ports and expects 9 items. Pos_X and Pos_Y become one, and layerFilePath, Frame_RECT
// and the unknown class get none.
TEST_F(QCHostTest, PortClassesAndKeyConventionsMakeTheirItems) {
    // The key and class are set last, so they win over entries of the same name in extra.
    const auto port = [](const char* key, const char* cls, Value extra = Value::dictionary()) {
        Value p = extra;
        p.set("key", key);
        p.set("portClass", cls);
        return p;
    };
    const std::string path = write(
        "Conventions.qtz",
        Value::array({port("Pos_X", "QCNumberPort",
                           Value::dictionary({{"name", "Where"}, {"inputMax", 2.0}, {"defaultVal", 1.0}})),
                      port("Pos_Y", "QCNumberPort"), port("Bar_X", "QCNumberPort"), port("Bar_Y", "QCNumberPort"),
                      port("Bar_Z", "QCNumberPort"), port("Steps", "QCIndexPort"),
                      port("None", "QCIndexPort", Value::dictionary({{"inputMax", -1}})),
                      port("Grid_MultiButton_8x12", "QCStructurePort"), port("MultiButton 4x4", "QCStructurePort"),
                      port("layerFilePath", "QCStringPort"), port("Spot_XY", "QCStructurePort"),
                      port("Frame_RECT", "QCStructurePort"), port("Odd", "QCSomethingPort")}));
    // Starts before the holder is made, as the line about the rect input is logged while the panel
    // is built.
    logging::Capture log;
    Ref<QCCompHolder> h = holder(path, QCCompHolder::kEffect);
    ASSERT_TRUE(h);
    const Ref<UIBuilder>& panel = h->uiBuilder();
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"Pos", "Bar_X", "Bar_Y", "Bar_Z", "Steps", "None",
                                                       "Grid_MultiButton_8x12", "MultiButton 4x4", "Spot_XY"}));
    EXPECT_EQ(panel->kindForKey("Pos"), K::Position) << "an X and a Y without a Z";
    // The default of 1.0 in a range up to 2.0 sits halfway, so the position holds 0.5: a position
    // item stores fractions, not port values.
    EXPECT_NEAR(panel->valueForKey("Pos").vector().X(), 0.5, 1e-6);
    EXPECT_EQ(panel->positionElementForKey("Pos")->title(), "Where");
    EXPECT_EQ(panel->menuForKey("Steps")->menuItemCount(), 100) << "0 to 99";
    // A maximum of -1 lies below the first index 0, so no entry is left, yet the item stays in the
    // panel.
    EXPECT_EQ(panel->menuForKey("None")->menuItemCount(), 0);
    EXPECT_EQ(panel->kindForKey("Grid_MultiButton_8x12"), K::ButtonGrid);
    // The size marker is cut from the title when a name stands before it. A key that begins with
    // the marker has nothing else to show and keeps it whole.
    EXPECT_EQ(panel->elementForKey("Grid_MultiButton_8x12")->title(), "Grid");
    EXPECT_EQ(panel->elementForKey("MultiButton 4x4")->title(), "MultiButton 4x4");
    // The file path port is taken by the host itself, which is why the key list above leaves it
    // out.
    EXPECT_TRUE(h->hasFXFilePathInput());
    EXPECT_EQ(log.count("forgot to create rect input!"), 1u);

    // A position reaches both inputs in their ranges.
    panel->setValueForKey(CIValue(CIVector::vectorWithXY(0.25, 1)), "Pos");
    panel->setValueForKey(CIValue(0.75), "Bar_X");
    // Panel changes reach the scene with this call, so the inputs are read only after it.
    h->popUIItemsToFilter();
    const auto in = h->scene()->inputValues();
    // The fraction 0.25 of the range up to 2.0 gives 0.5. Pos_Y has no maximum of its own, and its
    // 1 arrives as 1.0.
    EXPECT_EQ(in.at("Pos_X").toDouble(), 0.5);
    EXPECT_EQ(in.at("Pos_Y").toDouble(), 1.0);
    EXPECT_EQ(in.at("Bar_X").toDouble(), 0.75);

    // A point structure is in pixels of the render, and keeps its place when it resizes.
    const Ref<PositionElement> spot = panel->positionElementForKey("Spot_XY");
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->size(), (gfx::Size{32, 24}));
    // Set as a fraction: the middle is 16, 12 at the first size of 32 by 24. After the resize to
    // 64 by 48 the same fraction gives 32, 24.
    spot->positionUIUpdated({0.5, 0.5});
    h->setSize({64, 48});
    EXPECT_EQ(spot->size(), (gfx::Size{64, 48}));
    EXPECT_EQ(spot->pointInPixels(), (gfx::Point{32, 24}));
    h->prepareToBeDeleted();
}

// The pop-ups of one panel share a bound on their entries: 64 index inputs of 4096 labels each make
// the pop-ups that fit and leave the rest out with one log line; a title's control characters
// show escaped.
TEST_F(QCHostTest, APanelsMenusAreBoundedAndTitlesShowControlCharactersEscaped) {
    logging::Capture log;
    Ref<QCCompHolder> h = holder(qcfixtures::at("Menus.qtz", true), QCCompHolder::kSource);
    ASSERT_TRUE(h);
    const Ref<UIBuilder>& panel = h->uiBuilder();
    size_t entries = 0;
    // Items that are not pop-ups give a null element and add nothing to the sum.
    for (const std::string& key : panel->keys())
        if (Ref<PopUpElement> menu = panel->popUpElementForKey(key))
            entries += size_t(menu->popUpButton()->menuItemCount());
    EXPECT_EQ(entries, QCCompHolder::kMaxPanelMenuTitles);
    // Of the 64 inputs 60 are left out, so 4 pop-ups of 4096 labels remain, which fill the bound
    // of 16384 exactly. An input over the bound gets no item at all, not a shortened menu.
    EXPECT_EQ(panel->keys().size(), QCCompHolder::kMaxPanelMenuTitles / 4096);
    EXPECT_EQ(log.count("pop-ups of"), 1u);
    EXPECT_TRUE(log.contains("60 pop-ups of")) << "the count left out";
    h->prepareToBeDeleted();

    Ref<QCCompHolder> control = holder(qcfixtures::at("Control.qtz", true), QCCompHolder::kSource);
    ASSERT_TRUE(control);
    // The lookup uses the key with its raw escape character; only the shown name is changed, so
    // keys still match the composition's own. In the expected text the doubled backslash stands
    // for a visible one.
    EXPECT_EQ(control->uiBuilder()->sliderForKey("Esc\x1b[31m")->sliderName(), "Esc\\x1B[31m");
    // A line feed, 0x0A, in a title would break it into two lines; it is shown as four visible
    // characters instead.
    EXPECT_EQ(control->uiBuilder()->buttonForKey("Named")->title(), "Two\\x0Alines");
    control->prepareToBeDeleted();
}

TEST_F(QCHostTest, ChangesReachTheCompositionOnceAndAReloadKeepsThem) {
    Ref<QCCompHolder> h = holder(at("Ports.qtz"), QCCompHolder::kSource);
    ASSERT_TRUE(h);
    const Ref<UIBuilder>& panel = h->uiBuilder();
    // Sends what the new panel has waiting, so that after the scene forgets its inputs only the
    // three changes below are left to arrive.
    h->popUIItemsToFilter();
    h->scene()->useFile(at("Ports.qtz"));  // forgets what reached it
    panel->sliderForKey("Scale")->setValueWithRangedValue(7.5, true, true);
    panel->buttonForKey("Enabled")->setBoolValueAndOutput(false, true);
    panel->popUpElementForKey("Mode")->popUpButton()->selectItemAtIndex(2, true);
    h->popUIItemsToFilter();
    auto in = h->scene()->inputValues();
    // The slider's range of 0 to 10 makes 7.5 a stored fraction of 0.75; the tolerance covers the
    // way there and back.
    EXPECT_NEAR(in.at("Scale").toDouble(), 7.5, 1e-4);
    EXPECT_FALSE(in.at("Enabled").toBool());
    EXPECT_EQ(in.at("Mode").toInt(), 2);

    h->reload();
    // The file's default is 2.5, so 7.5 shows that the reload kept the user's value and did not
    // start over.
    EXPECT_NEAR(panel->sliderForKey("Scale")->rangedValue(), 7.5, 1e-4);
    EXPECT_EQ(panel->popUpElementForKey("Mode")->popUpButton()->indexOfSelectedItem(), 2);

    // A source's frame is transparent and of its size.
    Ref<KXFrame> frame = h->allocAndRenderFrameSized({16, 12});
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->srcRect().size, (gfx::Size{16, 12}));
    // Zero alpha at the middle pixel is what lets the layers below a source show through.
    EXPECT_EQ(readBuffer(frame->img()).at(8, 6).a, 0);
    h->prepareToBeDeleted();
}

TEST_F(QCHostTest, OutputsAreNodesAndTapsBelowThePublishedAddress) {
    VidFXTapPublisher::installAsEffectTapOutputs();
    Ref<QCCompHolder> h = holder(at("Ports.qtz"), QCCompHolder::kPlugin);
    ASSERT_TRUE(h);
    // Outputs have no node until an address is set, so a holder without one adds nothing to the
    // address space.
    EXPECT_FALSE(h->publishedNodeForKey("Level")) << "nothing without an address";
    h->setPublishedNodeAddress("/qcplug");
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    const struct {
        const char* address;
        int32_t type;
    } nodes[] = {{"/qcplug/Level", kOSCNodeTypeNumber},
                 {"/qcplug/Label", kOSCNodeTypeString},
                 {"/qcplug/Shade", kOSCNodeTypeColor},
                 {"/qcplug/Shade/G", kOSCNodeTypeNumber}};
    for (const auto& n : nodes) {
        Ref<OSCNode> node = space->findNodeForAddress(n.address);
        ASSERT_TRUE(node) << n.address;
        EXPECT_EQ(node->nodeType(), n.type) << n.address;
    }
    // The tap name is the address without its leading slash, a hyphen and the output's key:
    // /qcplug and Frame give qcplug-Frame.
    EXPECT_TRUE(KXTapSend::findTapNamed("qcplug-Frame"));
    // A new address moves nodes and taps together, without making the holder again.
    h->setPublishedNodeAddress("/moved");
    EXPECT_TRUE(space->findNodeForAddress("/moved/Level"));
    EXPECT_TRUE(KXTapSend::findTapNamed("moved-Frame"));
    h->prepareToBeDeleted();
    // Nodes and taps are looked up process-wide, so those left behind would be found by later
    // tests.
    EXPECT_FALSE(space->findNodeForAddress("/moved/Level"));
    EXPECT_FALSE(KXTapSend::findTapNamed("moved-Frame"));
}

TEST_F(QCHostTest, TheEffectPassesFramesOnUnchangedAndKeepsItsValues) {
    logging::Capture log;
    Ref<QCFXObject> effect = QCFXObject::initWithFile(at("Ports.qtz"), Canvas::sharedContext(), {16, 12});
    ASSERT_TRUE(effect && effect->compHolder());
    EXPECT_EQ(effect->name(), "Port Show");
    // One line for making the effect; the capture began before it.
    EXPECT_EQ(log.count("nothing renders compositions here"), 1u);
    ASSERT_EQ(effect->parameterPanel(), effect->compHolder()->uiBuilder());
    effect->parameterPanel()->sliderForKey("Scale")->setValueWithRangedValue(4, true, true);
    Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, {10, 20, 30, 255}));
    // Keeps the buffer itself, so the comparison after the pass shows that the frame still holds
    // the same one and not an equal copy. The pixel check then shows that its contents were not
    // written to.
    const Ref<KXBuffer> in = frame->img();
    effect->processPassedPtr(frame.get());
    EXPECT_EQ(frame->img(), in);
    EXPECT_TRUE(near(readBuffer(frame->img()).at(8, 6), {10, 20, 30, 255}));
    // Though nothing is rendered, processing a frame still hands the panel's changes to the scene.
    EXPECT_NEAR(effect->compHolder()->scene()->inputValues().at("Scale").toDouble(), 4, 1e-4);

    const Value snap = effect->createSnapshot();
    Ref<QCFXObject> again = QCFXObject::initWithFile(at("Ports.qtz"), Canvas::sharedContext(), {16, 12});
    ASSERT_TRUE(again);
    // The second effect starts at the file's default of 2.5, so the 4 read next can only come from
    // the snapshot.
    again->loadSnapshot(snap);
    EXPECT_NEAR(again->parameterPanel()->sliderForKey("Scale")->rangedValue(), 4, 1e-4);
    EXPECT_EQ(again->createSnapshot()["uiBuilder"], snap["uiBuilder"]);
    effect->prepareToBeDeleted();
    again->prepareToBeDeleted();
}

TEST_F(QCHostTest, TheLayersFilePathReachesTheEffectOnceAfterEachChange) {
    const auto port = [](const char* key, const char* cls) {
        return Value::dictionary({{"key", key}, {"portClass", cls}});
    };
    const std::string path = write(
        "FilePath.qtz", Value::array({port("inputImage", "QCGLImagePort"), port("layerFilePath", "QCStringPort")}));
    Ref<QCFXObject> effect = QCFXObject::initWithFile(path, Canvas::sharedContext(), {16, 12});
    ASSERT_TRUE(effect && effect->compHolder() && effect->compHolder()->hasFXFilePathInput());
    // Held apart from the effect, so the test can read and overwrite the inputs between frames.
    const Ref<QCGLScene> scene = effect->compHolder()->scene();
    // Runs one frame and returns what the scene then holds. A missing input and an empty one both
    // read as an empty string.
    const auto sent = [&] {
        Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, {10, 20, 30, 255}));
        effect->processPassedPtr(frame.get());
        const auto in = scene->inputValues();
        return in.count("layerFilePath") ? in.at("layerFilePath").toString() : std::string();
    };
    EXPECT_EQ(sent(), "") << "no path yet";
    effect->setLayerFilePath("/movies/a.mov");
    EXPECT_EQ(sent(), "/movies/a.mov");
    // The frame just run delivered the path and cleared the flag; until a frame runs, the path is
    // only waiting.
    EXPECT_FALSE(effect->filePathNeedsUpdate());
    // Overwrites the input behind the effect's back. Were the path sent with each frame, the next
    // one would bring /movies/a.mov back.
    scene->setValueForInputKey(Value("elsewhere"), "layerFilePath");
    EXPECT_EQ(sent(), "elsewhere") << "sent once per change";
    effect->setLayerFilePath("/movies/b.mov");
    EXPECT_EQ(sent(), "/movies/b.mov");
    effect->prepareToBeDeleted();
}

// The line logged for a composition nothing renders says what its host does instead: before, an
// effect and a blend mode also claimed "gives a transparent frame".
TEST_F(QCHostTest, TheUnrenderedLineSaysWhatEachHostDoesInstead) {
    // The same file is opened as each of four types, so a difference in the message comes from the
    // type alone.
    const struct {
        int64_t type;
        const char* says;
    } cases[] = {
        {QCCompHolder::kSource, "gives a transparent frame"},
        {QCCompHolder::kEffect, "is not rendered: the effect passes its frame through unchanged"},
        {QCCompHolder::kCompositionMode, "is not rendered: the layer blends by the default mode"},
        {QCCompHolder::kPlugin, "is not rendered: its outputs keep their defaults"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.says);
        // A new capture for each type, so the counts below start from zero.
        logging::Capture log;
        Ref<QCCompHolder> h = holder(at("Ports.qtz"), k.type);
        ASSERT_TRUE(h);
        h->useFile(at("PortsXML.qtz"), true);
        // Once when the holder is made and once when useFile loads the other file.
        EXPECT_EQ(log.count(k.says), 2u);
        // Counts the bare word, so a claim of transparency in different wording is caught for the
        // three types that give no frame of their own.
        EXPECT_EQ(log.count("transparent"), k.type == QCCompHolder::kSource ? 2u : 0u);
        h->prepareToBeDeleted();
    }
}
