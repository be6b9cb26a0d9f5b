// TouchOSC layouts made by Python's zipfile: the page chosen in the import panel replaces the
// canvas with one item per supported control, on the grid where the control sat, titled by the
// label overlapping it most, with receivers on the /OSC/... nodes its messages reach (driven by
// liblo's oscsend through a real OSC input); grids are capped. Bad archives ("..", absolute and
// link entries, a 2 GiB entry, no XML, no zip) and XML nested 100 000 levels deep are refused
// with a log line, nothing is written beside the file, and the good entry still imports.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/devices/J5OSCManager.h"
#include "app/elements/grids/GridElements.h"
#include "app/elements/position/PositionElement.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/TouchOSCImportPanel.h"
#include "app/plugins/controlsurface/TouchOSCLayout.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;
namespace fs = std::filesystem;

namespace {
// Writes the layouts: L.touchosc (pages "1" and "2", every control kind), old.touchosc
// (version 12), pads.touchosc (two xy pads whose names clean to one key), bad.touchosc (refused entries holding a page "evil", then index.xml),
// big.touchosc (a 2 GiB all-zero "a.xml" before index.xml, deflated by hand from one block),
// onlybig.touchosc, noxml.touchosc, deep.touchosc (100 000 levels) and notzip.touchosc.
const char* const kMakeLayouts = R"(import base64, os, struct, sys, zipfile, zlib
out = sys.argv[1]
b = lambda s: base64.b64encode(s.encode()).decode()
def control(name, type, x, y, w, h, **a):
    attrs = ''.join(' %s="%s"' % kv for kv in a.items())
    return ('<control name="%s" type="%s" x="%s" y="%s" w="%s" h="%s"%s>'
            '<midi var="x" type="0" channel="1" data1="0" data2="0f" sysex="" /></control>'
            % (b(name), type, x, y, w, h, attrs))
page1 = [
    control('fader1', 'faderv', 40, 100, 50, 200, scalef='0.0', scalet='1.0', osc_cs=b('/1/fader1')),
    control('fader2', 'faderh', 100, 100, 50, 200, scalef='-1.0', scalet='1.0'),
    control('fader1', 'rotaryv', 160, 100, 60, 60, scalef='0.0', scalet='10.0'),
    control('knob', 'rotaryh', 230, 100, 60, 60, scalef='0.0', scalet='1.0'),
    control('enc', 'encoder', 300, 100, 60, 60, scalef='0.0', scalet='1.0'),
    control('push1', 'push', 40, 320, 8, 8, scalef='0.0', scalet='1.0'),
    control('toggle1', 'toggle', 60, 320, 40, 40, scalef='0.0', scalet='1.0', osc_cs=b('/1/toggle1')),
    control('xy1', 'xy', 40, 400, 200, 200, scalef='0.0', scalet='1.0'),
    control('xybad', 'xy', 260, 400, 100, 100, scalef='-1.0', scalet='1.0'),
    control('mf', 'multifaderh', 40, 620, 200, 100, scalef='0.0', scalet='1.0', number='0', centered='true'),
    control('mt', 'multitoggle', 260, 620, 160, 80, scalef='0.0', scalet='1.0', number_x='4', number_y='2',
            ex_mode='true'),
    control('mp', 'multipush', 40, 740, 100, 100, scalef='0.0', scalet='1.0', number_x='100000',
            number_y='100000'),
    control('led1', 'led', 300, 320, 20, 20),
    control('Volume', 'labelh', 40, 80, 120, 40, text=b('Volume')),
    control('Pan', 'labelv', 100, 250, 50, 100, text=b('Pan')),
]
page2 = [control('other', 'faderv', 0, 0, 40, 200, scalef='0.0', scalet='1.0')]
pads = [control('pad 1', 'xy', 0, 0, 100, 100, scalef='0.0', scalet='1.0'),
        control('pad_1', 'xy', 0, 120, 100, 100, scalef='0.0', scalet='5.0')]
def layout(version=16, pages=(('1', page1), ('2', page2))):
    body = ''.join('<tabpage name="%s" scalef="0.0" scalet="1.0">%s</tabpage>' % (b(n), ''.join(cs))
                   for n, cs in pages)
    return ('<?xml version="1.0" encoding="UTF-8"?><layout version="%d" mode="0" orientation="vertical">%s</layout>'
            % (version, body))
evil = layout(pages=(('evil', page2),))
def write(name, entries):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for e in entries:
            z.writestr(*e)
write('L.touchosc', [('index.xml', layout())])
write('old.touchosc', [('index.xml', layout(version=12))])
write('pads.touchosc', [('index.xml', layout(pages=(('pads', pads),)))])
link = zipfile.ZipInfo('a_link.xml')
link.create_system = 3
link.external_attr = 0o120777 << 16
write('bad.touchosc', [('../x.txt', 'escaped'), ('../a.xml', evil), ('/x/y', 'absolute'), ('/a.xml', evil),
                       ('..\\b.xml', evil), (link, evil), ('index.xml', layout())])
write('noxml.touchosc', [('index.txt', layout())])
deep = '<layout version="16">' + '<a>' * 100000 + '</a>' * 100000 + '</layout>'
write('deep.touchosc', [('index.xml', deep)])
open(os.path.join(out, 'notzip.touchosc'), 'w').write(layout())
# 2 GiB of zeros: one raw deflate block of 16 MiB ending in a full flush, repeated.
chunk = 1 << 24
c = zlib.compressobj(1, zlib.DEFLATED, -15)
block = c.compress(bytes(chunk)) + c.flush(zlib.Z_FULL_FLUSH)
end = zlib.compressobj(1, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
crc = 0
for _ in range(128):
    crc = zlib.crc32(bytes(chunk), crc)
def bigzip(name, others):
    with open(os.path.join(out, name), 'wb') as f:
        central = b''
        entries = [(b'a.xml', 8, None, crc, 1 << 31, len(block) * 128 + len(end))]
        for n, text in others:
            data = text.encode()
            entries.append((n.encode(), 0, data, zlib.crc32(data), len(data), len(data)))
        for n, method, data, ecrc, usize, csize in entries:
            offset = f.tell()
            f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0, ecrc, csize, usize, len(n), 0) + n)
            if data is None:
                for _ in range(128):
                    f.write(block)
                f.write(end)
            else:
                f.write(data)
            central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0, ecrc, csize, usize,
                                   len(n), 0, 0, 0, 0, 0, offset) + n
        at = f.tell()
        f.write(central)
        f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), at, 0))
bigzip('big.touchosc', [('index.xml', layout())])
bigzip('onlybig.touchosc', [])
print('ok')
)";

// The layouts are made once for the whole suite and shared through two static pointers, while each
// test gets its own surface, canvas and panel from SetUp. Tests drive the panel as a user would
// and then inspect the canvas, so a test can leave files in the shared folder but must not alter
// the layouts other tests read.
class TouchOSCImportTest : public PluginsFixture {
protected:
    // Runs the embedded script once, because building the 2 GiB entry and the deep XML for every
    // test would be slow. The process id in the folder name keeps test processes running side by
    // side out of each other's files, and remove_all clears what an earlier process with the same
    // id may have left.
    static void SetUpTestSuite() {
        dir = new fs::path(fs::path(::testing::TempDir()) / ("tosc-" + std::to_string(getpid())));
        fs::remove_all(*dir);
        fs::create_directories(*dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Python opens the script.
        std::ofstream(*dir / "make.py") << kMakeLayouts;
        std::string out;
        // pclose is the deleter, so the pipe is closed on leaving the function, and unique_ptr
        // skips it when popen returned null. The 2>&1 in the command sends a Python traceback into
        // the same text as the script's own output.
        std::unique_ptr<FILE, int (*)(FILE*)> p(
            popen(("/usr/bin/python3 " + (*dir / "make.py").string() + " " + dir->string() + " 2>&1").c_str(), "r"),
            pclose);
        char buf[4096];
        while (p && fgets(buf, sizeof buf, p.get())) out += buf;
        // Kept for SetUp to compare, so that a failed script shows up in each test with its
        // output.
        made = new std::string(out);
    }
    // The folder is removed while dir still points to its path; only then are the two strings
    // freed.
    static void TearDownTestSuite() {
        fs::remove_all(*dir);
        delete dir;
        delete made;
    }
    void SetUp() override {
        PluginsFixture::SetUp();
        // The script prints ok as its last step, so anything else means that some layout may be
        // absent or half written. The comparison puts Python's error text in the failure message,
        // and a fatal failure here keeps the test body from running.
        ASSERT_EQ(*made, "ok\n");
        surface = std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
        ASSERT_TRUE(surface);
        canvas = surface->controlSurfaceView();
        // The panel gets a callback instead of the canvas itself, so the canvas it works on is
        // whatever the fixture's member holds when it asks.
        panel = TouchOSCImportPanel::make([this] { return canvas; });
    }
    void TearDown() override {
        // The panel's callback reads canvas through this fixture, so the panel is shut down before
        // canvas and surface are let go, and the base fixture comes last, the reverse of SetUp.
        panel->prepareToBeDeleted();
        canvas.reset();
        surface.reset();
        PluginsFixture::TearDown();
    }
    static std::string path(const char* name) { return (*dir / name).string(); }
    // Reads the file in the panel and imports its page.
    void import(const char* file, const std::string& page) {
        // An ASSERT in a helper returns from the helper only: the failure is recorded, but the
        // calling test goes on with its next line.
        ASSERT_TRUE(panel->readTouchOSCLayoutFile(path(file)));
        // Reading the file fills the page menu and the import takes the page selected there, so
        // the choice has to come between the two calls.
        ASSERT_TRUE(panel->pagePopUp()->selectItemWithTitle(page));
        ASSERT_TRUE(panel->toscImportClicked());
    }
    // Gives the source paths of an item's receivers in their stored order, trying the item as a
    // slider, a button and the two kinds of grid. An item that is none of these, such as an xy
    // pad, gives an empty list, so the tests read a pad's receiver from its xSlider() instead.
    std::vector<std::string> sources(const std::string& key) const {
        std::vector<std::string> out;
        std::vector<Ref<KXNodeReceiver>> receivers;
        if (Ref<SliderUIObject> s = canvas->sliderForKey(key)) receivers = s->receiverArray()->lockCreateArrayCopy();
        if (Ref<ButtonUIObject> b = canvas->buttonForKey(key)) receivers = b->receiverArray()->lockCreateArrayCopy();
        if (auto e = std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey(key)))
            receivers = e->group()->receiverArray()->lockCreateArrayCopy();
        if (auto e = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey(key)))
            receivers = e->group()->receiverArray()->lockCreateArrayCopy();
        for (const Ref<KXNodeReceiver>& r : receivers) out.push_back(r->srcString());
        return out;
    }

    // Plain pointers, set in SetUpTestSuite and freed in TearDownTestSuite, so the folder and the
    // script's output live exactly as long as the suite.
    static fs::path* dir;
    static std::string* made;
    Ref<ControlSurface> surface;
    Ref<ControlSurfaceView> canvas;
    Ref<TouchOSCImportPanel> panel;
};
fs::path* TouchOSCImportTest::dir = nullptr;
std::string* TouchOSCImportTest::made = nullptr;

}  // namespace

TEST_F(TouchOSCImportTest, TheChosenPageBecomesItemsWithFramesLabelsAndReceivers) {
    // An item that is there before the import; its absence from the key list below shows that the
    // page replaces the canvas instead of adding to it.
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "before"));
    ASSERT_TRUE(panel->readTouchOSCLayoutFile(path("L.touchosc")));
    EXPECT_EQ(panel->pagePopUp()->itemTitles(), (std::vector<std::string>{"1", "2"}));
    // No page has been chosen yet, so the first one is preselected, and the import below takes it.
    EXPECT_EQ(panel->pagePopUp()->titleOfSelectedItem(), "1");
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_GE(panel->echoPopUp()->numberOfItems(), 1) << "the outputs, or the entry that says there are none";
    ASSERT_TRUE(panel->toscImportClicked());
    EXPECT_FALSE(panel->window()->isVisible());

    // Page 1 has 15 controls; two labels, the led and xybad, whose range starts at -1, drop out
    // and leave 11. The second control named fader1 takes the key fader1_2.
    const std::vector<std::string> keys{"enc", "fader1", "fader1_2", "fader2",  "knob", "mf",
                                        "mp",  "mt",     "push1",    "toggle1", "xy1"};
    EXPECT_EQ(canvas->keys(), keys) << "labels, the led and the xy pad not starting at 0 make nothing";
    EXPECT_TRUE(canvas->gridMode());
    // One grid cell is 20 layout units: fader1 at 40, 100 with size 50 by 200 gives column 2, row
    // 5, width 2.5 taken up to 3, and height 10. push1 is only 8 units wide and high but still
    // gets one whole cell. Sources keep the control's own name, so fader1 and fader1_2 share
    // /OSC/1/fader1.
    struct Case {
        const char* key;
        const char* kind;
        gfx::Rect frame;
        std::vector<std::string> sources;
        std::optional<std::string> label;
    } cases[] = {
        {"fader1", "Slider", {2, 5, 3, 10}, {"/OSC/1/fader1"}, "Volume"},
        {"fader2", "Slider", {5, 5, 3, 10}, {"/OSC/1/fader2"}, "Pan"},
        {"fader1_2", "Slider", {8, 5, 3, 3}, {"/OSC/1/fader1"}, std::nullopt},
        {"enc", "Slider", {15, 5, 3, 3}, {"/OSC/1/enc"}, std::nullopt},
        {"push1", "Button", {2, 16, 1, 1}, {"/OSC/1/push1"}, std::nullopt},
        {"toggle1", "Button", {3, 16, 2, 2}, {"/OSC/1/toggle1"}, std::nullopt},
        {"mf",
         "MultiSliderElement",
         {2, 31, 10, 5},
         {"/OSC/1/mf/1", "/OSC/1/mf/2", "/OSC/1/mf/3", "/OSC/1/mf/4", "/OSC/1/mf/5"},
         std::nullopt},
        {"mt",
         "MultiButtonElement",
         {13, 31, 8, 4},
         {"/OSC/1/mt/1/1", "/OSC/1/mt/2/1", "/OSC/1/mt/3/1", "/OSC/1/mt/4/1", "/OSC/1/mt/1/2", "/OSC/1/mt/2/2",
          "/OSC/1/mt/3/2", "/OSC/1/mt/4/2"},
         std::nullopt},
        {"xy1", "PositionElement", {2, 20, 10, 10}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas->kindNameForKey(c.key), c.kind) << c.key;
        EXPECT_EQ(canvas->gridFrameForKey(c.key), c.frame) << c.key;
        EXPECT_EQ(sources(c.key), c.sources) << c.key;
        // The label Volume covers 50 by 20 units of both fader1 and fader2, but Pan covers 50 by
        // 50 of fader2, so 2500 beats 1000 and fader2 becomes Pan. Volume ends at x 160, exactly
        // where fader1_2 begins; touching edges are no overlap, so that item has no label.
        EXPECT_EQ(canvas->itemLabel(c.key), c.label) << c.key;
    }
    EXPECT_EQ(canvas->sliderForKey("fader1")->sliderName(), "Volume");
    // The upper end 10 belongs to the rotary, the second control named fader1, so this also shows
    // which of the two got the suffixed key.
    EXPECT_EQ(canvas->sliderForKey("fader1_2")->maxRange(), 10);
    // Push and toggle controls both have the kind name Button in the table above; only this finer
    // kind tells them apart.
    EXPECT_EQ(canvas->kindForKey("toggle1"), UIBuilder::Kind::Toggle);
    auto mt = std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey("mt"));
    EXPECT_EQ(mt->counts(), (CellGroup::Counts{4, 2}));
    // Comes from ex_mode="true" in the layout.
    EXPECT_TRUE(mt->group()->mutexFlag());
    auto mf = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey("mf"));
    EXPECT_EQ(mf->counts(), (CellGroup::Counts{1, 5})) << "number 0: five sliders";
    // The control is marked centered, so its fill starts from the middle of the 0 to 1 range.
    EXPECT_EQ(mf->group()->fillValue(), 0.5);
    auto mp = std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey("mp"));
    EXPECT_EQ(mp->counts(), (CellGroup::Counts{64, 64})) << "capped at 64 a side, as the grids are";
    // The file asks for 100 000 by 100 000 cells. The cap holds for the receivers too, one for
    // each of the 64 * 64 cells.
    EXPECT_EQ(sources("mp").size(), 4096u);
    Ref<PositionElement> xy = canvas->positionElementForKey("xy1");
    // One receiver on the x slider serves the whole pad, since a pad sends both coordinates in a
    // single message.
    ASSERT_EQ(xy->xSlider()->receiverArray()->count(), 1u);
    EXPECT_EQ(xy->xSlider()->receiverArray()->lockCreateArrayCopy()[0]->srcString(), "/OSC/1/xy1");
    EXPECT_EQ(xy->size(), (gfx::Size{1, 1}));

    // The layout's labels stay with a copy of the canvas.
    const Value layout = canvas->createLocalPresetSnapshot();
    // Without a label the slider's name falls back to its key. The label is cleared on the live
    // canvas first, so when it is back after loading it can only have come from the snapshot.
    canvas->setItemLabel("fader1", std::nullopt);
    EXPECT_EQ(canvas->sliderForKey("fader1")->sliderName(), "fader1");
    canvas->loadLocalPresetSnapshot(layout);
    EXPECT_EQ(canvas->itemLabel("fader1"), "Volume");

    // The other page, without receivers; the name field holds a name the surface may take.
    panel->openTouchOSCImportPanel();
    // The panel was reopened without reading a file again, and it still knows the pages of the
    // last one. The name field and the button for the other pages stay disabled until naming is
    // switched on.
    EXPECT_FALSE(panel->namePluginField()->isEnabled());
    EXPECT_FALSE(panel->processOtherPagesButton()->isEnabled());
    // setState only changes the button; the test calls toscUIItemUsed after it, as a click would,
    // to make the panel work out again which controls are enabled.
    panel->namePluginButton()->setState(ui::ControlState::On);
    panel->toscUIItemUsed();
    EXPECT_TRUE(panel->namePluginField()->isEnabled());
    EXPECT_TRUE(panel->processOtherPagesButton()->isEnabled());
    const std::string offered = panel->namePluginField()->stringValue();
    // The surface's current name is in use by the surface itself and so may not count as unique,
    // which is why it is accepted separately.
    EXPECT_TRUE(offered == surface->pluginName() || ProjPlugins::isThisNameUnique(offered)) << offered;
    EXPECT_FALSE(offered.empty());
    // Typing the surface's own name must not be treated as a clash: the field still holds it after
    // the update.
    panel->namePluginField()->setStringValue(surface->pluginName());
    panel->toscUIItemUsed();
    EXPECT_EQ(panel->namePluginField()->stringValue(), surface->pluginName());
    ASSERT_TRUE(panel->pagePopUp()->selectItemWithTitle("2"));
    panel->createReceiversButton()->setState(ui::ControlState::Off);
    panel->toscUIItemUsed();
    // With receivers switched off the echo choice is disabled as well.
    EXPECT_FALSE(panel->enableEchoButton()->isEnabled());
    ASSERT_TRUE(panel->toscImportClicked());
    EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"other"}));
    // The control of 40 by 200 units at the origin becomes 2 by 10 cells. The 11 items of page 1
    // are gone, as the key list above shows.
    EXPECT_EQ(canvas->gridFrameForKey("other"), (gfx::Rect{0, 0, 2, 10}));
    EXPECT_TRUE(sources("other").empty());
}

// Two controls whose names clean to one key each make their own item, the later under the next
// free key, each with its own size and receivers.
TEST_F(TouchOSCImportTest, ControlsWhoseNamesCleanToOneKeyEachMakeTheirOwnItem) {
    import("pads.touchosc", "pads");
    // The space in "pad 1" is cleaned to an underscore, which gives the key the second pad already
    // has as its name, so the later pad moves on to pad_1_2.
    EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"pad_1", "pad_1_2"}));
    // The upper ends of the ranges, 1 and 5, tell the pads apart, and the sources keep the names
    // as written, space included. Swapped or merged pads would fail on one or the other.
    const struct {
        const char* key;
        double side;
        const char* source;
    } cases[] = {{"pad_1", 1, "/OSC/pads/pad 1"}, {"pad_1_2", 5, "/OSC/pads/pad_1"}};
    for (const auto& c : cases) {
        Ref<PositionElement> pad = canvas->positionElementForKey(c.key);
        ASSERT_TRUE(pad) << c.key;
        EXPECT_EQ(pad->size(), (gfx::Size{c.side, c.side})) << c.key;
        const auto receivers = pad->xSlider()->receiverArray()->lockCreateArrayCopy();
        ASSERT_EQ(receivers.size(), 1u) << c.key;
        EXPECT_EQ(receivers[0]->srcString(), c.source) << c.key;
    }
}

// Sends real OSC messages over loopback, one address at a time, and waits for each to show on the
// canvas before sending the next. The last part checks that the received values go on to the
// surface's own nodes.
TEST_F(TouchOSCImportTest, MessagesFromOscsendReachTheItemsAndTheyPublish) {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    // A port found free can be taken by another process before the input binds it, so up to 20
    // ports are tried and the loop stops at the first input made.
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "touchosc");
    ASSERT_TRUE(input);
    import("L.touchosc", "1");
    const uint16_t port = input->port();
    // Messages arrive asynchronously, so each check is polled until it holds or the time limit
    // passes, not read once after sending.
    const auto wait = [](const std::function<bool()>& done) { return devtest::waitFor(done, 20000); };

    ASSERT_EQ(devtest::oscsend(port, {"/1/fader1", "f", "0.25"}), 0);
    ASSERT_TRUE(wait([&] { return std::abs(canvas->sliderForKey("fader1")->doubleValue() - 0.25) < 1e-6; }));
    // This slider runs from 0 to 10, so the value is compared in its own range; on the 0 to 1
    // scale the same 0.25 would be 0.025.
    ASSERT_TRUE(wait([&] { return std::abs(canvas->sliderForKey("fader1_2")->rangedValue() - 0.25) < 1e-6; }))
        << "the second fader1 listens on the same address, in its own range";
    ASSERT_EQ(devtest::oscsend(port, {"/1/fader2", "f", "0.5"}), 0);
    // doubleValue is on the 0 to 1 scale: (0.5 - -1) / (1 - -1) = 0.75.
    ASSERT_TRUE(wait([&] { return std::abs(canvas->sliderForKey("fader2")->doubleValue() - 0.75) < 1e-6; }))
        << "0.5 is three quarters of -1...1";
    ASSERT_EQ(devtest::oscsend(port, {"/1/toggle1", "f", "1"}), 0);
    ASSERT_TRUE(wait([&] { return canvas->buttonForKey("toggle1")->boolValue(); }));
    ASSERT_EQ(devtest::oscsend(port, {"/1/mt/3/2", "f", "1"}), 0);
    ASSERT_TRUE(wait([&] {
        const std::vector<double> cells = canvas->normalizedValArrayForKey("mt");
        // Cells are stored row by row with x running fastest, so /mt/3/2 in a grid 4 wide is (2 -
        // 1) * 4 + (3 - 1) = 6. The size is tested first to keep the index inside the vector.
        return cells.size() == 8 && cells[6] == 1;
    }));
    ASSERT_EQ(devtest::oscsend(port, {"/1/mf/2", "f", "0.75"}), 0);
    ASSERT_TRUE(wait([&] {
        const std::vector<double> cells = canvas->normalizedValArrayForKey("mf");
        // The addresses count from 1 and the cells from 0, so /mf/2 is cells[1].
        return cells.size() == 5 && std::abs(cells[1] - 0.75) < 1e-6;
    }));
    ASSERT_EQ(devtest::oscsend(port, {"/1/xy1", "ff", "0.2", "0.7"}), 0);
    Ref<PositionElement> xy = canvas->positionElementForKey("xy1");
    // The pad's y runs the other way from the message's: 0.7 arrives as 1 - 0.7 = 0.3, while x is
    // taken as sent. The tolerance also absorbs the rounding of 0.2 and 0.7 to 32-bit floats.
    ASSERT_TRUE(wait([&] { return std::abs(xy->point().x - 0.2) < 1e-6 && std::abs(xy->point().y - 0.3) < 1e-6; }))
        << xy->point().x << " " << xy->point().y;

    // The items publish what they received on the surface's nodes.
    ControlSurface::publishCallbackForAll();
    EXPECT_FLOAT_EQ(float(nodeValue("/Control_Surface_1/fader1")), 0.25f);
    // The node carries the value on the 0 to 1 scale, 0.75, and not the 0.5 that was sent.
    EXPECT_FLOAT_EQ(float(nodeValue("/Control_Surface_1/fader2")), 0.75f);
    manager->prepareToBeDeleted();
}

TEST_F(TouchOSCImportTest, BadArchivesAndXMLAreRefusedAndWriteNothing) {
    // A folder of the name an unzipping import would use, with a file in it.
    const fs::path beside = path("bad.touchosc") + "-JEXO5_tempOutput";
    // If entries were unpacked into this folder, "../x.txt" would land one level up, in the
    // suite's folder, where the listing below would show it.
    fs::create_directories(beside);
    std::ofstream(beside / "keep.txt") << "mine";
    // Directory iteration has no defined order, so the names are sorted to make two listings
    // comparable.
    const auto listing = [] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(*dir)) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Taken after the folder and keep.txt were made, so that these belong to the expected state.
    const std::vector<std::string> before = listing();
    {
        // The capture lives in its own block, so the lines checked for this archive do not mix
        // with those of the next one.
        logging::Capture log;
        ASSERT_TRUE(canvas->createItemOfKind("Slider", "kept"));
        import("bad.touchosc", "1");
        // Four of the refused entries hold a readable layout with the page "evil", and they come
        // before index.xml. Had one been accepted, its page would show up here.
        EXPECT_EQ(tosc::pageKeys(panel->importDict()), (std::vector<std::string>{"1", "2"})) << "no page \"evil\"";
        // Each refused entry must be logged with its name and its reason. The backslash in
        // "..\b.xml" counts as a separator, so that entry is refused like the ones with a forward
        // slash.
        for (const char* refused :
             {"\"../x.txt\": a \"..\" component", "\"../a.xml\": a \"..\" component", "\"/x/y\": an absolute path",
              "\"/a.xml\": an absolute path", "\"..\\b.xml\": a \"..\" component", "\"a_link.xml\": a link"})
            EXPECT_TRUE(log.contains(refused)) << refused;
        // The 11 items of page 1; the slider "kept" has been replaced, so the good entry really
        // was imported.
        EXPECT_EQ(canvas->keys().size(), 11u);
    }
    EXPECT_EQ(listing(), before) << "nothing written beside the file";
    EXPECT_FALSE(fs::exists("/x/y") || fs::exists("/a.xml"));
    // The listing compares names only, so the content of the file is checked separately for an
    // overwrite.
    std::ifstream kept(beside / "keep.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");

    {
        logging::Capture log;
        import("big.touchosc", "2");
        // 2147483648 is 1 << 31, the size made of 128 blocks of 16 MiB.
        EXPECT_TRUE(log.contains("refused the entry \"a.xml\": 2147483648 bytes")) << "refused from its header";
        // Page 2 is imported here because its single item cannot be confused with the 11 items
        // left by the import before.
        EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"other"}));
    }

    // Pairs each unusable file with a part of its error text. The script never writes
    // missing.touchosc, so that case covers a path that does not exist.
    struct Bad {
        const char* file;
        const char* error;
    } bad[] = {
        {"onlybig.touchosc", "no XML entry"},
        {"noxml.touchosc", "no XML entry"},
        {"deep.touchosc", "nested deeper than 32 levels"},
        {"notzip.touchosc", "no zip archive"},
        {"missing.touchosc", "couldn't open"},
    };
    for (const Bad& b : bad) {
        std::string error;
        // Each file is read twice: directly, where the reason can be compared, and then through
        // the panel, which must refuse it too and leave the canvas with the item from
        // big.touchosc.
        EXPECT_FALSE(tosc::readLayoutFile(path(b.file), &error)) << b.file;
        EXPECT_NE(error.find(b.error), std::string::npos) << b.file << ": " << error;
        EXPECT_FALSE(panel->readTouchOSCLayoutFile(path(b.file))) << b.file;
        EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"other"})) << "the canvas stays as it was";
    }
    std::string error;
    // Markup that never closes a tag; only the refusal matters here, so the text of the error is
    // left open.
    EXPECT_FALSE(tosc::importDictFromXml(std::string(100000, '<'), &error));
    std::string deep = "<layout>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    // The same nesting as in deep.touchosc, passed straight to the XML reader, so the depth limit
    // is shown to hold without the archive code.
    EXPECT_FALSE(tosc::importDictFromXml(deep + "</layout>", &error));
    EXPECT_EQ(error, "nested deeper than 32 levels");
    // The two tags add 7 bytes to a filling that already has the full permitted size, so the text
    // is just over the limit. It is well formed and not nested, and the error text checked next
    // names the size as the reason.
    EXPECT_FALSE(tosc::importDictFromXml("<a>" + std::string(size_t(tosc::kMaxXMLBytes), ' ') + "</a>", &error));
    EXPECT_NE(error.find("larger than 16 MB"), std::string::npos) << error;
}

TEST_F(TouchOSCImportTest, AnOldLayoutShowsTheVersionAlertAndNoPanel) {
    std::vector<std::string> shown;
    // Answers each alert with its first button and records title and text, so the test can count
    // the alerts and compare their wording without anything waiting for a click.
    ui::Alert::setTestHandler([&](ui::Alert& a) {
        shown.push_back(a.messageText() + ": " + a.informativeText());
        return ui::kAlertFirstButtonReturn;
    });
    // Reading returns true even though the layout is too old: the alert has dealt with the file. A
    // true result therefore does not mean that the panel is open, which the next line checks.
    EXPECT_TRUE(panel->readTouchOSCLayoutFile(path("old.touchosc")));
    EXPECT_FALSE(panel->window()->isVisible());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "Error: Sorry, this TouchOSC layout file is too old: Please open and then re-save it in the TouchOSC "
              "editor!");
    // Echo asked for without an output: the warning, the panel stays open, nothing imported.
    ASSERT_TRUE(panel->readTouchOSCLayoutFile(path("L.touchosc")));
    panel->enableEchoButton()->setState(ui::ControlState::On);
    panel->toscUIItemUsed();
    EXPECT_TRUE(panel->echoPopUp()->isEnabled());
    // Index -1 leaves no output selected, which is the state the warning is about.
    panel->echoPopUp()->selectItemAtIndex(-1);
    EXPECT_FALSE(panel->toscImportClicked());
    EXPECT_TRUE(panel->window()->isVisible());
    // Empty because neither the old layout nor the refused import made an item.
    EXPECT_TRUE(canvas->keys().empty());
    ASSERT_EQ(shown.size(), 2u);
    // rfind with position 0 can only match at the start, so this compares the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(shown[1].rfind("Warning!: If you want to enable \"echo\"", 0), 0u) << shown[1];
    ui::Alert::setTestHandler(nullptr);
    // The refused import left the panel open, so it takes Cancel to close it.
    panel->toscCancelClicked();
    EXPECT_FALSE(panel->window()->isVisible());
}
