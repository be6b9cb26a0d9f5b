/*
 * Checks the holder that connects a Vuo composition to its panel, taps, OSC nodes, clocks, audio
 * and text. The tests build composition files from port lists, load them into a VuoCompHolder,
 * change something on the panel or a node, render a frame and look at what the runner was sent. In
 * the other direction, a value published by the runner waits for the next render before it reaches
 * the nodes or steps the text. Alerts and panel rebuilds may come through the main queue, so the
 * tests run that queue before they check them. One test covers the shared compile-progress panel
 * instead.
 */
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/audio/KXAudioManager.h"
#include "app/effects/vuo/KXVuoCompilingProgress.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "app/elements/position/PositionElement.h"
#include "app/foundation/menus/KXFontUtils.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/VidFXTapPublisher.h"
#include "app/render/taps/VidFXTapReceiver.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/audio/AudioLayerSupport.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;
namespace fs = std::filesystem;

struct PortDef {
    std::string name, type, attrs;  // attrs: extra attributes, already in the file's form
};

// A composition file with these published inputs and outputs.
std::string composition(const std::vector<PortDef>& inputs, const std::vector<PortDef>& outputs) {
    // Writes one node line of the file. A port named width of type VuoInteger adds its name to the
    // label and _width_type="VuoInteger" to the attributes. Extra attributes follow after a space,
    // and empty ones add nothing.
    const auto line = [](const char* what, const char* kind, const std::vector<PortDef>& ports) {
        std::string label = std::string(what), attrs;
        for (const PortDef& p : ports) {
            label += "|<" + p.name + ">x";
            attrs += " _" + p.name + "_type=\"" + p.type + "\"" + (p.attrs.empty() ? "" : " " + p.attrs);
        }
        return std::string(what) + " [type=\"" + kind + "\" label=\"" + label + "\"" + attrs + "];\n";
    };
    return "digraph G\n{\n" + line("PublishedInputs", "vuo.in", inputs) + line("PublishedOutputs", "vuo.out", outputs) +
           "}\n";
}

const std::vector<PortDef> kSize = {{"width", "VuoInteger", ""}, {"height", "VuoInteger", ""}};
const PortDef kOutImage = {"outputImage", "VuoImage", ""};

// The first list is taken by value, so the shared constants stay as they are. Its ports come
// before those of the second.
std::vector<PortDef> with(std::vector<PortDef> a, const std::vector<PortDef>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts what reaches a node.
class NodeSpy : public Object, public OSCNodeDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<NodeSpy> on(const std::string& address) {
        Ref<NodeSpy> spy = makeObject<NodeSpy>();
        Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
        // A missing node is only a soft failure: the spy comes back all the same, with a count of
        // 0 and no last message, so a test that reads last would then dereference null.
        EXPECT_TRUE(node) << address;
        if (node) node->addDelegate(spy);
        return spy;
    }
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        // Count and message are stored before the callback runs, so a callback that causes further
        // messages does not find old values. It runs inside the delivery, and so inside the render
        // that sent the message.
        ++count;
        last = msg;
        if (onMessage) onMessage();
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    int count = 0;
    Ref<OSCMessage> last;
    std::function<void()> onMessage;
};

class VuoHostTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        home = fs::path(paths::homeFolder());
        VuoCache::configGlobalCacheWithSavePath((home / "product").string());
        // The presenter is global and keeps a pointer to this fixture, so TearDown resets it
        // before anything else.
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.message);
            return KXAlertAnswer{};
        });
    }
    void TearDown() override {
        alertpanel::presenter.reset();
        VuoCache::resetGlobalCacheForTesting();
        CanvasTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(home / name, std::ios::binary) << text;
        return (home / name).string();
    }
    // Writes the file and loads it at 32 by 24. The check here does not stop the test, so callers
    // must assert that the holder is not null before they use it.
    Ref<VuoCompHolder> holder(const std::string& name, const std::string& text, int64_t type) {
        Ref<VuoCompHolder> h = VuoCompHolder::initWithFile(write(name, text), type, {32, 24});
        EXPECT_TRUE(h && h->readyToRender());
        return h;
    }
    // Renders one frame, which is when pending panel values go to the runner, and then returns the
    // values the runner was sent. The scene is fetched anew on each call and not kept across
    // loads.
    std::map<std::string, KXVuoValue> renderInputs(const Ref<VuoCompHolder>& h) {
        EXPECT_TRUE(h->allocAndRenderFrameSized({32, 24}));
        return h->scene()->runnerInputValues();
    }
    fs::path home;
    std::vector<std::string> alerts;
};

TEST_F(VuoHostTest, TextInputsAreStringItemsAndFontMenusTheFontsPopUpSentWhenSetAndKeptByAReload) {
    // Three text inputs that are told apart by name: a plain caption, a font menu, whose name
    // contains FontMenu, and a layer file path, which is special on a filter but not on this
    // generator.
    const std::string text = composition(with(kSize, {{"caption", "VuoText", "_caption=\"hello\""},
                                                      {"titleFontMenu", "VuoText", "_titleFontMenu=\"null\""},
                                                      {"layerFilePath", "VuoText", ""}}),
                                         {kOutImage});
    Ref<VuoCompHolder> h = holder("Caption.vuo", text, VuoCompHolder::kGenerator);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->textInputKeys(), (std::vector<std::string>{"caption", "layerFilePath"}))
        << "a generator has no layer-file-path input: it is a text input like any other";
    EXPECT_FALSE(h->hasFXFilePathInput());
    EXPECT_EQ(h->stringForKey("caption"), "hello");
    EXPECT_FALSE(h->setStringForKey("x", "width")) << "no text input";
    EXPECT_FALSE(h->setStringForKey("x", "titleFontMenu")) << "a font menu is no string item";
    auto in = renderInputs(h);
    EXPECT_EQ(in.count("caption"), 0u) << "defaults are the composition's own";
    EXPECT_EQ(in.count("titleFontMenu"), 0u);

    // A font menu is the fonts' pop-up; the chosen font's name is sent.
    Ref<UIBuilder> panel = h->uiBuilder();
    EXPECT_EQ(panel->kindForKey("titleFontMenu"), UIBuilder::Kind::PopUp);
    Ref<PopUpElement> font = panel->popUpElementForKey("titleFontMenu");
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->outputAsString());
    const std::vector<std::string> fonts = KXFontUtils::availableFonts();
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(font->popUpButton()->menuItemCount(), int32_t(fonts.size()));
    font->popUpButton()->selectItemWithTitle(fonts.back());

    ASSERT_TRUE(h->setStringForKey("Hello, world", "caption"));
    in = renderInputs(h);
    EXPECT_EQ(std::get<std::string>(in.at("caption")), "Hello, world");
    EXPECT_EQ(std::get<std::string>(in.at("titleFontMenu")), fonts.back());

    // The new runner knows only the file's defaults. The holder has to send both values again,
    // although neither has changed since the last render.
    h->reload();
    EXPECT_EQ(h->stringForKey("caption"), "Hello, world");
    in = renderInputs(h);
    EXPECT_EQ(std::get<std::string>(in.at("caption")), "Hello, world") << "sent again to the new runner";
    EXPECT_EQ(std::get<std::string>(in.at("titleFontMenu")), fonts.back()) << "the font too";

    // A default font the menu lists is shown first, not sent.
    Ref<VuoCompHolder> shown =
        holder("Shown.vuo",
               composition(with(kSize, {{"FontMenu", "VuoText", "_FontMenu=\"" + fonts.front() + "\""}}), {kOutImage}),
               VuoCompHolder::kGenerator);
    ASSERT_TRUE(shown && shown->uiBuilder()->popUpElementForKey("FontMenu"));
    EXPECT_EQ(shown->uiBuilder()->popUpElementForKey("FontMenu")->indexString(), fonts.front());
    EXPECT_EQ(renderInputs(shown).count("FontMenu"), 0u);

    // On a filter the layer-file-path input gets no item.
    const std::string filter = composition(
        {{"image", "VuoImage", ""}, {"LayerFilePath", "VuoText", ""}, {"caption", "VuoText", ""}}, {kOutImage});
    Ref<VuoCompHolder> f = VuoCompHolder::initWithFile(write("Path.vuo", filter), VuoCompHolder::kFilter, {32, 24});
    ASSERT_TRUE(f);
    // The name is matched here as LayerFilePath, where the generator above spelled it
    // layerFilePath. The holder reports it through this flag and leaves it out of the text items.
    EXPECT_TRUE(f->hasFXFilePathInput());
    EXPECT_EQ(f->textInputKeys(), (std::vector<std::string>{"caption"}));
}

TEST_F(VuoHostTest, FileChangesAndReloadsOffTheMainThreadBuildThePanelThere) {
    Ref<VuoCompHolder> h = holder("First.vuo", composition(with(kSize, {{"amount", "VuoReal", ""}}), {kOutImage}),
                                  VuoCompHolder::kGenerator);
    ASSERT_TRUE(h);
    const std::string second = write(
        "Second.vuo", composition(with(kSize, {{"on", "VuoBoolean", ""}, {"level", "VuoReal", ""}}), {kOutImage}));
    // The panel passed in is the one built for the first composition. After the load the same
    // object must list the second one's keys.
    expectPanelRebuiltOnMainThread(h->uiBuilder(), [&] { h->useFile(second); }, {"on", "level"});
    ASSERT_TRUE(h->uiBuilder()->setValueForKey(CIValue(0.75), "level"));
    expectPanelRebuiltOnMainThread(h->uiBuilder(), [&] { h->reload(); }, {"on", "level"});
    EXPECT_DOUBLE_EQ(h->uiBuilder()->valueForKey("level").number(), 0.75) << "a reload keeps the values";
    EXPECT_DOUBLE_EQ(std::get<double>(renderInputs(h).at("level")), 0.75);
}

TEST_F(VuoHostTest, ImageOutputsArePublishedAsTapsThatFollowTheAddress) {
    VidFXTapPublisher::installAsEffectTapOutputs();
    Ref<VuoCompHolder> h =
        holder("Taps.vuo", composition(kSize, {kOutImage, {"mask", "VuoImage", ""}, {"a*b", "VuoImage", ""}}),
               VuoCompHolder::kPlugin);
    ASSERT_TRUE(h);
    EXPECT_FALSE(KXTapSend::tapNamesMatchingType(KXTapTypePlugin)) << "nothing before an address";
    // A tap's name is the address without its slash, a hyphen and the output's name: /Vuo Plug and
    // mask give Vuo Plug-mask. The output a*b is left out because its name holds a pattern
    // character.
    h->setPublishedNodeAddress("/Vuo Plug");
    EXPECT_EQ(KXTapSend::tapNamesMatchingType(KXTapTypePlugin),
              (std::vector<std::string>{"Vuo Plug-mask", "Vuo Plug-outputImage"}))
        << "no tap for a pattern name";
    Ref<KXTapSend> main = KXTapSend::findTapNamed("Vuo Plug-outputImage");
    ASSERT_TRUE(main);
    Ref<KXFrame> frame = h->allocAndRenderFrameSized({32, 24});
    ASSERT_TRUE(frame && frame->img());
    Ref<KXBuffer> shown = main->allocAndSafelyGetBuffer();
    ASSERT_TRUE(shown) << "the main image output shows each rendered frame";
    EXPECT_EQ(readBuffer(shown).at(3, 3), readBuffer(frame->img()).at(3, 3));
    EXPECT_FALSE(KXTapSend::findTapNamed("Vuo Plug-mask")->allocAndSafelyGetBuffer())
        << "the stand-in runner gives other image outputs no frame";

    h->setPublishedNodeAddress("/Renamed");
    // A rename moves the existing tap to its new name, so code that already holds the tap keeps
    // the right one. A tap deleted and made anew would leave it with a dead object.
    EXPECT_EQ(KXTapSend::findTapNamed("Renamed-outputImage"), main);
    EXPECT_FALSE(KXTapSend::findTapNamed("Vuo Plug-mask"));
    h->setPublishedNodeAddress(std::nullopt);
    EXPECT_FALSE(KXTapSend::tapNamesMatchingType(KXTapTypePlugin)) << "no address, no taps";
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Renamed")) << "nor its node";
    h->setPublishedNodeAddress("/Again");
    h->prepareToBeDeleted();
    EXPECT_FALSE(KXTapSend::tapNamesMatchingType(KXTapTypePlugin)) << "teardown removes them";
}

TEST_F(VuoHostTest, TempoAndMeasureInputsFollowAClocksNodes) {
    const std::string text = composition(
        with(kSize, {{"myJEXOBPM", "VuoReal", ""}, {"Measure_Position", "VuoReal", ""}, {"gain", "VuoReal", ""}}),
        {kOutImage});
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    // The clocks' nodes go with the clocks, holding none of this case's values for a later one.
    const std::shared_ptr<void> clocksGone(nullptr, [space](void*) {
        // The deleter runs although the held pointer is null, and also when an ASSERT leaves the
        // test early. The holder and the clock list are declared later, so they are destroyed
        // before these nodes are removed.
        for (const char* clock : {"/Clock", "/Other"}) space->setNode(nullptr, clock);
    });
    // With true the lookup makes the node if there is none, so the clocks have their nodes before
    // the holder looks for them.
    ASSERT_TRUE(space->findNodeForAddress("/Clock/BPM", true));
    ASSERT_TRUE(space->findNodeForAddress("/Clock/MeasurePosition", true));
    ASSERT_TRUE(space->findNodeForAddress("/Other/BPM", true));
    // Two clocks: the elements pick the first.
    const ClockListStandIn clocks({"Clock", "Other"});
    Ref<VuoCompHolder> h = holder("Beat.vuo", text, VuoCompHolder::kGenerator);
    ASSERT_TRUE(h);
    // There are three real inputs but two clock elements: the names decide, and gain matches
    // neither a tempo nor a measure position.
    ASSERT_EQ(h->clockElements().size(), 2u);
    ASSERT_TRUE(h->clockElementForKey("myJEXOBPM"));
    EXPECT_TRUE(std::dynamic_pointer_cast<BPMElement>(h->clockElementForKey("myJEXOBPM")));
    EXPECT_TRUE(std::dynamic_pointer_cast<MeasurePosElement>(h->clockElementForKey("Measure_Position")));
    EXPECT_FALSE(h->clockElementForKey("gain")) << "a plain real input is a slider";

    auto in = renderInputs(h);
    // The key must be in the map already, because making the element sends its value once, before
    // a clock has sent a message.
    EXPECT_EQ(std::get<double>(in.at("myJEXOBPM")), 0) << "banged when made";

    sendOSC("/Clock/BPM", 128);
    sendOSC("/Clock/MeasurePosition", 0.25);
    in = renderInputs(h);
    EXPECT_DOUBLE_EQ(std::get<double>(in.at("myJEXOBPM")), 128);
    EXPECT_DOUBLE_EQ(std::get<double>(in.at("Measure_Position")), 0.25);

    h->clockElementForKey("myJEXOBPM")->popUpButton()->selectItemWithTitle(KXMenuItemRep::Title("Other"));
    sendOSC("/Clock/BPM", 90);
    sendOSC("/Other/BPM", 140);
    EXPECT_DOUBLE_EQ(std::get<double>(renderInputs(h).at("myJEXOBPM")), 140);
}

TEST_F(VuoHostTest, PublishedOutputsReachTheirNodesOnceAfterTheLocksAreReleased) {
    // Five of these outputs become nodes and two do not: the image, which is published as a tap,
    // and a*b, whose name is an address pattern.
    const std::string text = composition(kSize, {kOutImage,
                                                 {"count", "VuoReal", ""},
                                                 {"on", "VuoBoolean", ""},
                                                 {"tint", "VuoColor", ""},
                                                 {"where", "VuoPoint2d", ""},
                                                 {"label", "VuoText", ""},
                                                 {"a*b", "VuoReal", ""}});
    Ref<VuoCompHolder> h = holder("Outs.vuo", text, VuoCompHolder::kPlugin);
    ASSERT_TRUE(h);
    h->setPublishedNodeAddress("/Vuo Plug");
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    const std::pair<const char*, int32_t> nodes[] = {
        {"/Vuo Plug", kOSCNodeTypeUntyped},        {"/Vuo Plug/count", kOSCNodeTypeNumber},
        {"/Vuo Plug/on", kOSCNodeTypeNumber},      {"/Vuo Plug/tint", kOSCNodeTypeColor},
        {"/Vuo Plug/tint/A", kOSCNodeTypeNumber},  {"/Vuo Plug/where", kOSCNodeType2DPoint},
        {"/Vuo Plug/where/Y", kOSCNodeTypeNumber}, {"/Vuo Plug/label", kOSCNodeTypeString}};
    for (const auto& [address, type] : nodes) {
        Ref<OSCNode> node = space->findNodeForAddress(address);
        ASSERT_TRUE(node) << address;
        EXPECT_EQ(node->nodeType(), type) << address;
    }
    // Seven outputs less the image and a*b leave five. Only direct children are counted, so tint/A
    // and where/Y do not add to the number.
    EXPECT_EQ(space->findNodeForAddress("/Vuo Plug")->childCount(), 5u) << "no node for a pattern name or an image";

    Ref<NodeSpy> count = NodeSpy::on("/Vuo Plug/count"), on = NodeSpy::on("/Vuo Plug/on"),
                 tint = NodeSpy::on("/Vuo Plug/tint"), alpha = NodeSpy::on("/Vuo Plug/tint/A"),
                 y = NodeSpy::on("/Vuo Plug/where/Y"), label = NodeSpy::on("/Vuo Plug/label");
    Ref<VuoGLScene> scene = h->scene();
    // Published values wait until the next render, which sends them to the nodes after it has
    // released its locks.
    scene->runnerPublishOutput("count", 3.5);
    scene->runnerPublishOutput("on", true);
    scene->runnerPublishOutput("tint", gfx::ColorValue::deviceRGB(1, 0.5, 0, 0.25));
    scene->runnerPublishOutput("where", gfx::Point{4, -2});
    scene->runnerPublishOutput("label", std::string("hi"));
    scene->runnerPublishOutput("count", std::nullopt);  // an event alone sends nothing
    ASSERT_TRUE(h->allocAndRenderFrameSized({32, 24}));
    // The event without a value came last for this port, yet it neither replaced the 3.5 nor
    // caused a second message.
    EXPECT_EQ(count->count, 1);
    EXPECT_FLOAT_EQ(count->last->valueArray().at(0).floatValue(), 3.5f);
    EXPECT_FLOAT_EQ(on->last->valueArray().at(0).floatValue(), 1.f);
    EXPECT_EQ(tint->last->valueArray().at(0).colorValue(), (OSCColor{1, 0.5, 0, 0.25}));
    EXPECT_FLOAT_EQ(alpha->last->valueArray().at(0).floatValue(), 0.25f);
    EXPECT_FLOAT_EQ(y->last->valueArray().at(0).floatValue(), -2.f);
    EXPECT_EQ(label->count, 1) << "a string is sent once";
    EXPECT_EQ(label->last->valueArray().at(0).stringValue(), "hi");

    ASSERT_TRUE(h->allocAndRenderFrameSized({32, 24}));
    EXPECT_EQ(label->count, 1) << "nothing changed";

    // A value of the wrong kind is skipped; the others still go.
    scene = h->scene();
    // This is a number for a text output. The label's count stays at 1, while the valid value
    // published with it still gets through and takes the other spy's count to 2.
    scene->runnerPublishOutput("label", 2.0);
    scene->runnerPublishOutput("count", 7.0);
    ASSERT_TRUE(h->allocAndRenderFrameSized({32, 24}));
    EXPECT_EQ(label->count, 1);
    EXPECT_EQ(count->count, 2);

    // A receiver that reloads the holder does not find the render's locks held.
    label->onMessage = [h] { h->reload(); };
    // This message makes the holder reload before the render call has returned. The scene fetched
    // earlier is not used again after that.
    scene->runnerPublishOutput("label", std::string("again"));
    ASSERT_TRUE(h->allocAndRenderFrameSized({32, 24}));
    EXPECT_EQ(label->count, 2);
    ASSERT_TRUE(space->findNodeForAddress("/Vuo Plug/label")) << "published again by the reload";

    h->setPublishedNodeAddress("/Renamed");
    EXPECT_FALSE(space->findNodeForAddress("/Vuo Plug"));
    ASSERT_TRUE(space->findNodeForAddress("/Renamed/count"));
    // A refused address changes nothing: the holder stays published at the one it had.
    h->setPublishedNodeAddress("/bad*");
    EXPECT_EQ(h->publishedNodeAddress(), "/Renamed") << "a pattern is no address";
    h->setPublishedNodeAddress(std::nullopt);
    EXPECT_FALSE(space->findNodeForAddress("/Renamed/count"));
    EXPECT_FALSE(space->findNodeForAddress("/Renamed")) << "no address leaves no empty node behind";
    h->setPublishedNodeAddress("/Renamed");
    EXPECT_TRUE(space->findNodeForAddress("/Renamed/count")) << "published again at the address";
    h->prepareToBeDeleted();
    EXPECT_FALSE(space->findNodeForAddress("/Renamed"));
}

TEST_F(VuoHostTest, ATextSourceDrawsItsTextUnitByUnitSteppedByPrevAndNext) {
    // A text source is a generator with a text-file input. Its outputs prev and next act as
    // commands to the holder, so the composition itself decides when the text moves on.
    const std::string text = composition(with(kSize, {{"textFile", "VuoText", ""}}),
                                         {kOutImage, {"prev", "VuoBoolean", ""}, {"next", "VuoReal", ""}});
    Ref<VuoCompHolder> h = holder("Lines.vuo", text, VuoCompHolder::kTextSource);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->textInputKeys().empty()) << "the text-file input is the element's";
    Ref<FileElement> file = h->fileElement();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->key(), "textFile");
    EXPECT_EQ(file->title(), "textFile");
    ASSERT_FALSE(h->uiBuilder()->keys().empty());
    EXPECT_EQ(h->uiBuilder()->keys().front(), "textFile") << "the panel's first item";
    EXPECT_EQ(h->uiBuilder()->fileElementForKey("textFile"), file);
    // Replacing the text tells the holder, whose next render sends the first unit (the word
    // around the start, with the spaces after it; steps give the words alone).
    file->setContentsFromString("one two three");
    const auto shown = [&] {
        const auto in = renderInputs(h);
        const auto it = in.find("textFile");
        return it == in.end() ? std::string("(none)") : std::get<std::string>(it->second);
    };
    EXPECT_EQ(shown(), "one ");

    struct Step {
        const char* port;
        std::optional<KXVuoValue> value;  // nullopt: an event
        const char* after;                // the line sent with the next render
    };
    // Starting at "one", the first 5 has nothing to fall from, 3 is less than 5 and steps to
    // "two", the bare event goes to "three", and the first true goes back to "two". A port's last
    // value is kept between renders, so the order of the rows matters.
    const Step steps[] = {
        {"next", 5.0, "one "},            // a counter going up steps nothing
        {"next", 3.0, "two"},             // one going down steps forward
        {"next", std::nullopt, "three"},  // an event steps
        {"prev", true, "two"},            // a boolean steps back when it turns true
        {"prev", true, "two"},            // and not again while true
        {"prev", false, "two"},
        {"prev", true, "one"},
        {"prev", true, "one"},
    };
    for (const Step& s : steps) {
        h->scene()->runnerPublishOutput(s.port, s.value);
        ASSERT_TRUE(h->allocAndRenderFrameSized({32, 24}));
        EXPECT_EQ(h->fileElement()->currentString(), s.after) << s.port;
    }
    // The last step left the text at "one", and going back from the first unit leads to the last.
    file->parseBackButtonUsed();
    EXPECT_EQ(file->currentString(), "three") << "the buttons wrap";
    EXPECT_EQ(shown(), "three");

    // A load makes a new element and starts the states again: a first true on "prev" steps back.
    ASSERT_TRUE(h->useFile((home / "Lines.vuo").string()));
    Ref<FileElement> second = h->fileElement();
    ASSERT_TRUE(second);
    EXPECT_NE(second, file);
    EXPECT_TRUE(file->objectDeleted()) << "the dropped element is taken down";
    second->setContentsFromString("a b");
    // The old composition's last value on prev was true. If that state had survived the load, this
    // true would be no change and the text would stay at "a". Instead it steps back from "a" and
    // wraps to "b".
    h->scene()->runnerPublishOutput("prev", true);
    ASSERT_TRUE(h->allocAndRenderFrameSized({32, 24}));
    EXPECT_EQ(second->currentString(), "b");

    // Loaded off the main thread, the panel is built there later: a text given before that
    // still reaches the next render.
    std::thread([&] { EXPECT_TRUE(h->useFile((home / "Lines.vuo").string())); }).join();
    ASSERT_TRUE(h->uiBuilder()->rebuildPending());
    Ref<FileElement> third = h->fileElement();
    ASSERT_TRUE(third);
    third->setContentsFromString("x y");
    EXPECT_EQ(shown(), "x ");
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !h->uiBuilder()->rebuildPending(); }, 5));
    // The panel takes over the element that was given the text; a new one made at this point would
    // not have it.
    EXPECT_EQ(h->uiBuilder()->fileElementForKey("textFile"), third);
}

// The text-source element as a maker gives it: the choice the test sets, quiet picks recorded.
struct SourcePicks {
    // current is what the holder gets when it asks for the choice; fallback becomes current when
    // the holder asks for the default.
    std::optional<VuoCompHolder::TextStyleChoice> current, fallback;
    std::vector<std::string> quiet;
    // The holder gives this to the maker. Calling it tells the holder that a choice has been made
    // in the element.
    std::function<void()> used;
    int made = 0;
};

TEST_F(VuoHostTest, ATextSourcesElementComesFirstAndItsChoicesLoadTheirCompositionKeepingTheText) {
    auto picks = std::make_shared<SourcePicks>();
    // The lambdas share picks by shared pointer, so the test can change the choice after the
    // holder has taken the parts, and the parts may outlive this scope.
    VuoCompHolder::txtSrcElementMaker.install([picks](std::function<void()> used) {
        ++picks->made;
        picks->used = std::move(used);
        VuoCompHolder::TXTSrcElementParts parts;
        parts.element = PopUpElement::make();
        parts.chosen = [picks] { return picks->current; };
        parts.selectQuietly = [picks](const std::string& title) { picks->quiet.push_back(title); };
        parts.selectDefault = [picks] { picks->current = picks->fallback; };
        return parts;
    });
    // The maker is global. The destructor resets it also when an ASSERT ends the test early, so it
    // does not stay installed for the next test.
    struct Reset {
        ~Reset() { VuoCompHolder::txtSrcElementMaker.reset(); }
    } resetOnExit;
    const std::string text =
        composition(with(kSize, {{"textFile", "VuoText", ""}, {"speed", "VuoReal", ""}}), {kOutImage});
    // The three files have the same text, so the panel's keys cannot tell them apart, and only the
    // scene's file path shows which one is loaded.
    const std::string other = write("Other.vuo", text), third = write("Third.vuo", text);
    Ref<VuoCompHolder> h = holder("Lines.vuo", text, VuoCompHolder::kTextSource);
    ASSERT_TRUE(h);
    Ref<UIBuilder> panel = h->uiBuilder();
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"textFile", "speed"}))
        << "outside layer mode its owner shows it";
    // The element is looked for only after a reload, since loading is what builds the panel.
    h->setLayerMode(true);
    h->reload();
    Ref<ElementBox> element = h->txtSrcElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->title(), "Text Source Composition");
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"TXTStyleControl", "textFile", "speed"}));
    EXPECT_EQ(panel->kindForKey("TXTStyleControl"), UIBuilder::Kind::SourceElement);
    EXPECT_EQ(panel->elementForKey("TXTStyleControl"), element);
    ASSERT_TRUE(panel->setValueForKey(CIValue(0.5), "speed"));
    EXPECT_FALSE(panel->createSnapshot()["items"].has("TXTStyleControl")) << "the holder keeps the choice";

    // Without a file player a choice loads nothing.
    h->fileElement()->setContentsFromString("one two");
    picks->current = VuoCompHolder::TextStyleChoice{.type = 13, .resource = other, .title = "Other.vuo"};
    picks->used();
    EXPECT_EQ(h->scene()->filePath(), (home / "Lines.vuo").string());

    // With one, the chosen composition is loaded; the element, the panel's values and the text stay.
    Ref<Object> player = PopUpElement::make();
    h->setFilePlayer(player);
    // This is the same choice as before, now carried out. The pop-up element survives, as made
    // stays at 1, while the load makes a new file element that has to take over the text.
    picks->used();
    EXPECT_EQ(h->scene()->filePath(), other);
    EXPECT_EQ(h->txtSrcElement(), element);
    EXPECT_EQ(picks->made, 1);
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"TXTStyleControl", "textFile", "speed"}));
    EXPECT_NEAR(panel->valueForKey("speed").number(), 0.5, 1e-9);
    ASSERT_TRUE(h->fileElement());
    EXPECT_EQ(h->fileElement()->fileString(), "one two");
    EXPECT_EQ(std::get<std::string>(renderInputs(h).at("textFile")), "one ");
    // The title is set on the pop-up without a further call of used, which would start another
    // load. The choice that loaded nothing left no entry here.
    EXPECT_EQ(picks->quiet, (std::vector<std::string>{"Other.vuo"}));

    // A missing source takes the default; a composition-scene one has no runtime.
    picks->current->missing = true;
    // The current choice still names the other file but is now marked missing. The holder asks for
    // the default, which copies fallback into current, and loads the third file.
    picks->fallback = VuoCompHolder::TextStyleChoice{.type = 13, .resource = third, .title = "Third.vuo"};
    picks->used();
    EXPECT_EQ(h->scene()->filePath(), third);
    picks->current = VuoCompHolder::TextStyleChoice{.type = 2, .resource = other, .title = "Scene.qtz"};
    picks->used();
    EXPECT_EQ(h->scene()->filePath(), third);

    h->prepareToBeDeleted();
    EXPECT_TRUE(element->objectDeleted());
}

TEST_F(VuoHostTest, ATextSourceNeedsATextFileInput) {
    const std::string generator = composition(kSize, {kOutImage});
    Ref<VuoCompHolder> h = VuoCompHolder::initWithFile(std::nullopt, VuoCompHolder::kTextSource, {32, 24});
    ASSERT_TRUE(h);
    const std::string path = write("Plain.vuo", generator);
    EXPECT_FALSE(h->useFile(path));
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !alerts.empty(); }, 5));
    EXPECT_EQ(alerts.front(), "The Vuo composition you are trying to load (" + path +
                                  ") either doesn't support the Image Generator protocol or is missing a FileInput!");
    EXPECT_FALSE(h->fileElement());
    // While a full-screen output would hide the alert, the refusal is only logged.
    alerts.clear();
    KXVuoCompilingProgress::fullscreenHidesModal.install([] { return true; });
    EXPECT_FALSE(h->useFile(path));
    // An alert would arrive by the main queue, so an empty list counts only once the queue has
    // been run. The hook stays in until then.
    dispatch::drainMainQueue();
    KXVuoCompilingProgress::fullscreenHidesModal.reset();
    EXPECT_TRUE(alerts.empty());
}

TEST(VuoCompilingProgressTest, BackToBackCompilesShowThePanelOnceAndHideItAfterTheLast) {
    Ref<KXVuoCompilingProgress> p = KXVuoCompilingProgress::shared();
    // Compiles of the tests before may still have the panel up, waiting for its delayed hide.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !p->winShouldBeVisible() && !p->panelOnScreen(); }, 5));
    // The progress object is shared by the whole run, so its counter is compared with this
    // starting value and not with zero.
    const int shownBefore = p->timesShown();
    KXVuoCompilingProgress::showProgress();
    EXPECT_TRUE(p->panelOnScreen()) << "on the main thread the panel changes at once";
    EXPECT_EQ(p->statusLabel(), "Compiling Vuo Assets (1 remaining)");
    EXPECT_TRUE(p->spinning());
    KXVuoCompilingProgress::hideProgress();
    KXVuoCompilingProgress::showProgress();  // before the delayed hide
    // Show, hide and show leave 1. The panel was still up when the second show came, so timesShown
    // rises by one in all, as checked below.
    EXPECT_EQ(p->showCount(), 1);
    KXVuoCompilingProgress::hideProgress();
    // This runs what is already queued. The hide is waiting for its delay and must not be among
    // it.
    dispatch::drainMainQueue();
    EXPECT_TRUE(p->panelOnScreen()) << "up until the delay has passed";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !p->panelOnScreen(); }, 5));
    EXPECT_EQ(p->timesShown(), shownBefore + 1);
    EXPECT_FALSE(p->spinning());

    // Shown from another thread, the panel changes on the main thread.
    std::thread([] {
        KXVuoCompilingProgress::showProgress();
        KXVuoCompilingProgress::showProgress();
        KXVuoCompilingProgress::hideProgress();
    }).join();
    EXPECT_FALSE(p->panelOnScreen()) << "queued";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return p->panelOnScreen(); }, 5));
    EXPECT_EQ(p->statusLabel(), "Compiling Vuo Assets (1 remaining)");
    // With one compile left, the second hide has no show to match, and the count stops at 0
    // instead of going to -1.
    KXVuoCompilingProgress::hideProgress();
    KXVuoCompilingProgress::hideProgress();
    EXPECT_EQ(p->showCount(), 0) << "more hides than shows";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !p->panelOnScreen(); }, 5));

    KXVuoCompilingProgress::fullscreenHidesModal.install([] { return true; });
    // While the hook returns true a show is not counted, so no hide has to follow it. The 2 stands
    // for the panel's two earlier appearances in this test.
    KXVuoCompilingProgress::showProgress();
    EXPECT_EQ(p->showCount(), 0) << "not counted";
    EXPECT_EQ(p->timesShown(), shownBefore + 2);
    KXVuoCompilingProgress::fullscreenHidesModal.reset();
}
}  // namespace

TEST_F(VuoHostTest, TreeAndListInputsReadTheChosenNodeAndTheSpectrumAtEveryRender) {
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    const uint32_t mic = addStereoInput(*backend, "Vuo Mic");
    const std::vector<float> tone = audiolayer::ffmpegSignal("sine=frequency=1000:sample_rate=48000", 48000, 2, 0.2);
    // A short or empty signal fails here, before the generator takes a remainder by its length.
    ASSERT_GT(tone.size(), 4096u) << "ffmpeg";
    // The tone is captured by reference, so the generator must not run after this test. The
    // backend is driven by hand through runCycles and removed at the end. Samples are interleaved,
    // so n frames move the position by 2n.
    backend->setInputGenerator(mic, [&, at = size_t(0)](float* s, uint32_t n, double) mutable {
        for (uint32_t i = 0; i < n * 2; ++i) s[i] = tone[(at + i) % tone.size()];
        at += n * 2;
    });
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    const LevelTree tree("vuoTree");
    tree.send(0.5f);

    Ref<VuoCompHolder> h =
        holder("Tree.vuo",
               composition(with(kSize, {{"values", "VuoTree", ""}, {"spectrum", "VuoList_VuoReal", ""}}), {kOutImage}),
               VuoCompHolder::kGenerator);
    ASSERT_TRUE(h);
    const Ref<UIBuilder>& panel = h->uiBuilder();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->rebuildPending(); }, 30));
    EXPECT_EQ(panel->kindForKey("values"), UIBuilder::Kind::OSCNode);
    EXPECT_EQ(panel->kindForKey("spectrum"), UIBuilder::Kind::AudioSpectrum);
    Ref<OSCNodeElement> node = panel->oscNodeElementForKey("values");
    Ref<KXAudioSpectrumReceiver> spectrum = panel->audioSpectrumReceiverForKey("spectrum");
    ASSERT_TRUE(node && spectrum);
    EXPECT_EQ(spectrum->title(), "Choose Audio Input");
    EXPECT_FALSE(renderInputs(h).count("values")) << "no node chosen";

    node->oscNodeChosen(std::string("/vuoTree"));
    // The node's children are sent as a dictionary: here the one child, level, with its latest
    // value of 0.5.
    EXPECT_EQ(std::get<Value>(renderInputs(h).at("values")), Value::dictionary({{"level", 0.5f}}));
    tree.send(0.75f);
    EXPECT_EQ(std::get<Value>(renderInputs(h).at("values")), Value::dictionary({{"level", 0.75f}}))
        << "read again at every render";

    spectrum->popUpButton()->selectItemWithTitle(std::string("Vuo Mic"));
    backend->runCycles(mic, 2);
    renderInputs(h);  // the first read also resets the bank's held levels
    backend->runCycles(mic, 1);
    const auto levels = std::get<std::vector<double>>(renderInputs(h).at("spectrum"));
    ASSERT_EQ(levels.size(), 16u);
    // A bank with as many points as there are levels, at the device's 48000 Hz, gives the centre
    // frequencies that the levels themselves do not carry.
    Ref<KXAudioBiquadFilterArray> bank = KXAudioBiquadFilterArray::make();
    bank->setPointCount(16, 48000);
    const size_t loudest = size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
    // Half an octave either way of 1000 Hz is about 707 to 1414 Hz, so the loudest band need not
    // be centred on the tone.
    EXPECT_LT(std::abs(std::log2(bank->centreFrequency(int(loudest)) / 1000.0)), 0.5) << "1 kHz: band " << loudest;

    // The panel's snapshot keeps both choices.
    const Value snap = panel->createSnapshot();
    EXPECT_EQ(snap["values"]["address"].toString(), "/vuoTree");
    EXPECT_EQ(snap["spectrum"]["PUB"]["selectedItemName"].toString(), "Vuo Mic");
    // The holder is torn down before the backend that its spectrum reads is taken away.
    h->prepareToBeDeleted();
    KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
}

TEST_F(VuoHostTest, ImageInputsOfGeneratorsAndFiltersReadTheirTapsAsTwoDTextures) {
    VidFXTapReceiver::installAsEffectTapInputs();
    Ref<KXTapSend> tap = KXTapSend::initWithName("Vuo Feed", KXTapTypeEffectOutput);
    ASSERT_TRUE(tap);
    // The two colours are far apart, so a filter that mixed up its frame and its overlay would
    // fail the pixel checks.
    const RGBA green{0, 180, 0, 255}, red{200, 0, 0, 255};
    tap->setBuffer(solidBuffer({16, 12}, green));
    const PortDef overlay{"overlay", "VuoImage", ""}, image{"image", "VuoImage", ""};
    struct Case {
        const char* name;
        std::vector<PortDef> inputs;
        int64_t type;
    };
    for (const Case& c : {Case{"Gen.vuo", with(kSize, {overlay}), VuoCompHolder::kGenerator},
                          Case{"Plug.vuo", with(kSize, {overlay}), VuoCompHolder::kPlugin},
                          Case{"Filter.vuo", {image, overlay}, VuoCompHolder::kFilter}}) {
        SCOPED_TRACE(c.name);
        Ref<VuoCompHolder> h = holder(c.name, composition(c.inputs, {kOutImage}), c.type);
        ASSERT_TRUE(h);
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !h->uiBuilder()->rebuildPending(); }, 30));
        Ref<VidFXTapInput> input = h->uiBuilder()->tapInputForKey("overlay");
        ASSERT_TRUE(input);
        input->setTapName(std::string("Vuo Feed"));
        const auto received = [&] {
            // A filter takes its main image from the frame and is run on that frame, while the
            // generator and the plug-in make a frame of their own. The overlay comes from the tap
            // in all three cases.
            if (c.type == VuoCompHolder::kFilter) {
                Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, red));
                h->applyFilterToFrame(frame.get());
                EXPECT_TRUE(near(readBuffer(frame->img()).at(8, 6), red)) << "the frame is the filtered image";
            } else {
                EXPECT_TRUE(h->allocAndRenderFrameSized({32, 24}));
            }
            return h->scene()->runnerInputImages();
        };
        const std::map<std::string, Ref<KXBuffer>> images = received();
        ASSERT_TRUE(images.count("overlay"));
        EXPECT_EQ(images.at("overlay")->target(), 3553u) << "a 2-D texture";
        EXPECT_TRUE(near(readBuffer(images.at("overlay")).at(8, 6), green));
        h->prepareToBeDeleted();
    }
    tap->prepareToBeDeleted();
}

TEST_F(VuoHostTest, ATextSourcesElementsOutsideThePanelCarryItsDescription) {
    // This maker leaves selectQuietly and selectDefault unset, and loadDefaultTXTSrc below still
    // has to make the element without them.
    VuoCompHolder::txtSrcElementMaker.install([](std::function<void()>) {
        VuoCompHolder::TXTSrcElementParts parts;
        parts.element = PopUpElement::make();
        parts.chosen = [] { return std::optional<VuoCompHolder::TextStyleChoice>(); };
        return parts;
    });
    struct Reset {
        ~Reset() { VuoCompHolder::txtSrcElementMaker.reset(); }
    } resetOnExit;
    Ref<VuoCompHolder> h = holder("Words.vuo", composition(with(kSize, {{"textFile", "VuoText", ""}}), {kOutImage}),
                                  VuoCompHolder::kTextSource);
    ASSERT_TRUE(h && h->fileElement());
    EXPECT_FALSE(h->txtSrcElement()) << "outside a layer it is made when its owner shows it";
    // The description is set before the element exists, so it has to be kept and given to the
    // element when that is made. The second description then has to reach an element that is
    // already there.
    h->setUIItemDescription("Preview Vuo");
    h->loadDefaultTXTSrc();
    ASSERT_TRUE(h->txtSrcElement());
    EXPECT_EQ(h->txtSrcElement()->uiItemDescription(), "Preview Vuo -> 'TXTStyleControl'") << "made after it";
    EXPECT_EQ(h->fileElement()->uiItemDescription(), "Preview Vuo -> File UI 'textFile'");
    h->setUIItemDescription("Layer 2 Vuo");
    EXPECT_EQ(h->txtSrcElement()->uiItemDescription(), "Layer 2 Vuo -> 'TXTStyleControl'");
    h->prepareToBeDeleted();
}

TEST_F(VuoHostTest, APointWithoutARangeIsInPixelsOfTheRender) {
    // The point has a default but no suggested range, so the render size takes the range's place.
    Ref<VuoCompHolder> h =
        holder("Spot.vuo",
               composition(with(kSize, {{"spot", "VuoPoint2d", "_spot=\"{\\\"x\\\":5,\\\"y\\\":6}\""}}), {kOutImage}),
               VuoCompHolder::kGenerator);
    ASSERT_TRUE(h);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !h->uiBuilder()->rebuildPending(); }, 30));
    const Ref<PositionElement> spot = h->uiBuilder()->positionElementForKey("spot");
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->size(), (gfx::Size{32, 24}));
    EXPECT_EQ(spot->pointInPixels(), (gfx::Point{5, 6}));
    // The pad works in fractions of the render size: 0.5 * 32 is 16 and 0.25 * 24 is 6.
    spot->positionUIUpdated({0.5, 0.25});  // dragged on the pad
    EXPECT_EQ(std::get<gfx::Point>(renderInputs(h).at("spot")), (gfx::Point{16, 6}));
    // The fraction is what is kept, not the pixels: at 64 by 48 the same place is 32 and 12. The
    // render is called directly because renderInputs is fixed to 32 by 24.
    h->setSize({64, 48});
    ASSERT_TRUE(h->allocAndRenderFrameSized({64, 48}));
    EXPECT_EQ(std::get<gfx::Point>(h->scene()->runnerInputValues().at("spot")), (gfx::Point{32, 12}))
        << "the point keeps its place on the image";
    h->prepareToBeDeleted();
}
