// JSON layout files: a file written by Python's json imports with its items, keys, frames and
// options; export then import into an empty surface gives the same canvas, and Python reads what
// was exported; bad files (too deep, too large, too many items, huge grids, numbers that are not
// finite, a top level that is no object) are refused or cut with a log line and the canvas stays
// usable; an export that cannot be written leaves the file that was there.

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/elements/grids/GridElements.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/groups/MultiSliderGroup.h"
#include "platform/foundation/Log.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;
namespace fs = std::filesystem;

namespace {
class ControlSurfaceLayoutFileTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        dir = fs::path(::testing::TempDir()) / ("cs-layout-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        installLogClock(true);  // each line about an entry goes out
    }
    void TearDown() override {
        logging::RepeatedLines::setClock(nullptr);
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
        PluginsFixture::TearDown();
    }
    Ref<ControlSurface> addSurface() {
        return std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
    }
    // Runs a Python program with the folder as its argument; its output.
    std::string python(const std::string& program) const {
        const fs::path script = dir / "make.py";
        std::ofstream(script) << program;
        std::string out;
        std::unique_ptr<FILE, int (*)(FILE*)> p(
            popen(("/usr/bin/python3 " + script.string() + " " + dir.string() + " 2>&1").c_str(), "r"), pclose);
        char buf[4096];
        while (p && fgets(buf, sizeof buf, p.get())) out += buf;
        return out;
    }
    // The layout a Python program's `layout` is, written by Python's json and read back.
    std::optional<Value> layoutByPython(const std::string& program) const {
        EXPECT_EQ(python("import json, sys\n" + program +
                         "\nwith open(sys.argv[1] + '/py.json', 'w', encoding='utf-8') as f:\n"
                         "    json.dump(layout, f)\n"),
                  "");
        std::string error;
        auto layout = ControlSurfaceLayoutFile::readFile((dir / "py.json").string(), &error);
        EXPECT_TRUE(layout) << error;
        return layout;
    }
    fs::path dir;
};
}  // namespace

TEST_F(ControlSurfaceLayoutFileTest, AFileWrittenByPythonImportsWithItsItemsFramesAndOptions) {
    ASSERT_EQ(python(R"(import json, sys
layout = {
    "classArray": ["Slider", "Button", "MultiButtonElement", "Unknown", "Slider", "ColorElementHSV"],
    "keyArray": ["gain", "go", "pads", "x", "gain", "tint"],
    "uiBuilder": {
        "KXGridMode": True,
        "KXGridSize": "{24, 16}",
        "gain": {"grdFrm": "{{2, 3}, {8, 2}}", "sendEnabled": False, "val": 0.25, "label": "Level"},
        "items": {
            "go": {"grdFrm": "{{0, 6}, {4, 1}}", "value": True, "mtxFlg": True, "mtxGrp": "scenes"},
            "pads": {"grdFrm": "{{0, 8}, {8, 4}}", "pubType": 1, "pubTypeOSCQ": 0},
            "tint": {"pubType": 2, "sendEnabled": True},
            "x": {"grdFrm": "{{0, 0}, {4, 1}}"}
        }
    }
}
with open(sys.argv[1] + '/layout.json', 'w', encoding='utf-8') as f:
    json.dump(layout, f, indent=2)
)"),
              "");
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    std::string error;
    auto layout = ControlSurfaceLayoutFile::readFile((dir / "layout.json").string(), &error);
    ASSERT_TRUE(layout) << error;
    canvas->loadLocalPresetSnapshot(*layout);
    EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"gain", "go", "pads", "tint"})) << "unknown kinds, taken keys";
    EXPECT_EQ(canvas->publishTypeDS("pads"), ControlSurfaceView::kPublishIndex);
    EXPECT_EQ(canvas->publishTypeOSCQ("pads"), ControlSurfaceView::kPublishNormalized);
    EXPECT_EQ(canvas->colorPublishType("tint"), ControlSurfaceView::kPublishHSV);
    EXPECT_TRUE(nodeExists("/Control_Surface_1/tint/H"));
    EXPECT_EQ(canvas->gridFrameForKey("gain"), gfx::Rect(2, 3, 8, 2));
    EXPECT_EQ(canvas->gridFrameForKey("go"), gfx::Rect(0, 6, 4, 1));
    // The wheel the file gives no cells takes its 8 x 8 below the others, and the grid the size
    // that holds them all.
    EXPECT_EQ(canvas->gridFrameForKey("tint"), gfx::Rect(0, 12, 8, 8));
    EXPECT_EQ(canvas->gridSize(), (gfx::Size{10, 20}));
    EXPECT_FALSE(canvas->sendEnabled("gain"));
    EXPECT_DOUBLE_EQ(canvas->sliderForKey("gain")->doubleValue(), 0.25) << "settings under the key itself";
    EXPECT_EQ(canvas->itemLabel("gain"), std::optional<std::string>("Level"));
    EXPECT_TRUE(canvas->buttonForKey("go")->boolValue());
    EXPECT_TRUE(canvas->mutexFlag("go"));
    EXPECT_EQ(canvas->mutexGroup("go"), "scenes");
}

// A layout naming no options: each kind takes its own default for what is absent (the send
// switch on for sliders, buttons, pop-up elements and slider grids only; positions send ranged
// values), and an item kept on a reload takes them again.
TEST_F(ControlSurfaceLayoutFileTest, OptionsALayoutLeavesOutTakeEachKindsDefault) {
    const auto layout = layoutByPython(R"(
kinds = ["Slider", "Button", "PopUpButton", "PopUpElement", "ColorElementHSV", "StringElement",
         "PositionElement", "MultiButtonElement", "MultiSliderElement"]
keys = ["k%d" % i for i in range(len(kinds))]
frames = {k: {"grdFrm": "{{0, %d}, {4, 2}}" % (2 * i)} for i, k in enumerate(keys)}
layout = {"classArray": kinds, "keyArray": keys, "uiBuilder": {"items": frames}})");
    ASSERT_TRUE(layout);
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    // Everything set against the defaults first, so that a reload shows what it restores.
    for (int i = 0; i < 9; ++i)
        canvas->createItemOfKind((*layout)["classArray"].at(size_t(i)).asString(), "k" + std::to_string(i));
    for (const std::string& key : canvas->keys()) {
        canvas->setSendEnabled(key, key == "k4" || key == "k5" || key == "k6");
        canvas->setPublishNormalizedDS(key, key == "k6");
    }
    canvas->setColorPublishType("k4", ControlSurfaceView::kPublishRGB);
    canvas->setSliderGridRange("k8", -2, 4);
    canvas->loadLocalPresetSnapshot(*layout);
    const struct {
        const char* key;
        bool sends;
    } table[] = {{"k0", true},  {"k1", true},  {"k2", false}, {"k3", true}, {"k4", false},
                 {"k5", false}, {"k6", false}, {"k7", false}, {"k8", true}};
    for (const auto& row : table) {
        EXPECT_EQ(canvas->sendEnabled(row.key), row.sends) << row.key;
        EXPECT_EQ(nodeExists("/" + s->pluginName() + "/" + row.key), row.sends) << row.key;
    }
    EXPECT_FALSE(canvas->publishNormalizedDS("k6")) << "a position sends ranged values";
    EXPECT_TRUE(canvas->publishNormalizedOSCQ("k6"));
    EXPECT_TRUE(canvas->publishNormalizedDS("k8"));
    EXPECT_EQ(canvas->colorPublishType("k4"), 0);
    EXPECT_FALSE(nodeExists("/" + s->pluginName() + "/k4/R"));
    auto grid = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey("k8"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->minRange(), 0);
    EXPECT_EQ(grid->maxRange(), 1.0);
}

// A stand-alone pop-up button, made only from a layout naming it: its items and choice come back
// from a file Python wrote, a choice publishes its index, and an export brings both back again.
// Item names that are no text are skipped (logged).
TEST_F(ControlSurfaceLayoutFileTest, APopUpButtonComesBackWithItsItemsAndChoiceAndPublishesIt) {
    ASSERT_EQ(python(R"(import json, sys
layout = {"classArray": ["PopUpButton"], "keyArray": ["scene"],
          "uiBuilder": {"items": {"scene": {"sendEnabled": True, "itemNames": ["Intro", 7, "Verse", "Outro"],
                                            "popUpButton": {"selectedItemName": "Verse"}}}}}
with open(sys.argv[1] + '/popup.json', 'w', encoding='utf-8') as f:
    json.dump(layout, f)
)"),
              "");
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    std::string error;
    auto layout = ControlSurfaceLayoutFile::readFile((dir / "popup.json").string(), &error);
    ASSERT_TRUE(layout) << error;
    logging::Capture log;
    canvas->loadLocalPresetSnapshot(*layout);
    EXPECT_TRUE(log.contains("\"scene\" skipped 1 item names that are no text"));
    ASSERT_EQ(canvas->kindNameForKey("scene"), "PopUpButton");
    Ref<PopUpButtonUIObject> popUp = canvas->popUpButtonForKey("scene");
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->allItemNames(), (std::vector<std::string>{"Intro", "Verse", "Outro"}));
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Verse");
    EXPECT_EQ(canvas->valueForKey("scene").number(), 1);

    popUp->selectItemAtIndex(2);
    ControlSurface::publishCallbackForAll();
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + s->pluginName() + "/scene");
    ASSERT_TRUE(node && node->lastReceivedValue());
    EXPECT_EQ(node->lastReceivedValue()->intValue(), 2);

    const fs::path file = dir / "again.json";
    ASSERT_TRUE(ControlSurfaceLayoutFile::writeFile(file.string(), canvas->createLocalPresetSnapshot(), &error))
        << error;
    auto again = ControlSurfaceLayoutFile::readFile(file.string(), &error);
    ASSERT_TRUE(again) << error;
    auto copy = addSurface();
    copy->controlSurfaceView()->loadLocalPresetSnapshot(*again);
    Ref<PopUpButtonUIObject> restored = copy->controlSurfaceView()->popUpButtonForKey("scene");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->allItemNames(), popUp->allItemNames());
    EXPECT_EQ(restored->titleOfSelectedItem(), "Outro");
}

TEST_F(ControlSurfaceLayoutFileTest, ExportThenImportGivesTheSameCanvasAndPythonReadsTheFile) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    for (const std::string& kind : ControlSurfaceView::kindNames()) ASSERT_TRUE(canvas->createItemOfKind(kind, kind));
    canvas->sliderForKey("Slider")->setDoubleValue(0.625);
    canvas->setGridSize({24, 40});
    canvas->setGridFrameForKey(gfx::Rect(1, 30, 6, 3), "Slider");
    canvas->setSendEnabled("PopUpElement", false);
    canvas->setMutexFlag("Button", true);
    canvas->setMutexGroup("Button", "g \"quoted\" ü");
    const fs::path file = dir / "out.json";
    std::string error;
    ASSERT_TRUE(ControlSurfaceLayoutFile::writeFile(file.string(), canvas->createLocalPresetSnapshot(), &error))
        << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
    EXPECT_EQ(python(R"(import json, sys
d = json.load(open(sys.argv[1] + '/out.json', encoding='utf-8'))
print(d['keyArray'][0], d['classArray'][0], d['uiBuilder']['Button']['mtxGrp'])
)"),
              "Slider Slider g \"quoted\" ü\n");

    auto empty = addSurface();
    auto layout = ControlSurfaceLayoutFile::readFile(file.string(), &error);
    ASSERT_TRUE(layout) << error;
    empty->controlSurfaceView()->loadLocalPresetSnapshot(*layout);
    const Ref<ControlSurfaceView>& copy = empty->controlSurfaceView();
    EXPECT_EQ(copy->keys(), canvas->keys());
    for (const std::string& key : canvas->keys()) {
        EXPECT_EQ(copy->kindNameForKey(key), canvas->kindNameForKey(key)) << key;
        EXPECT_EQ(copy->gridFrameForKey(key), canvas->gridFrameForKey(key)) << key;
        EXPECT_EQ(copy->sendEnabled(key), canvas->sendEnabled(key)) << key;
    }
    EXPECT_DOUBLE_EQ(copy->sliderForKey("Slider")->doubleValue(), 0.625);
    EXPECT_EQ(copy->mutexGroup("Button"), "g \"quoted\" ü");
    EXPECT_EQ(copy->createLocalPresetSnapshot(), canvas->createLocalPresetSnapshot());
}

TEST_F(ControlSurfaceLayoutFileTest, BadFilesAreRefusedOrCutAndTheCanvasStaysUsable) {
    ASSERT_EQ(python(R"(import json, sys
d = sys.argv[1]
open(d + '/deep1000.json', 'w').write('{"classArray": ' + '[' * 1000 + ']' * 1000 + '}')
open(d + '/deep100000.json', 'w').write('[' * 100000 + ']' * 100000)
open(d + '/array.json', 'w').write(json.dumps(["Slider"]))
open(d + '/huge.json', 'w').write('{"classArray": [' + ' ' * (17 << 20) + ']}')
json.dump({"classArray": ["Slider"] * 1000000, "keyArray": ["k%d" % i for i in range(2000)]},
          open(d + '/many.json', 'w'))
json.dump({"classArray": ["MultiButtonElement", "Slider"], "keyArray": ["pads", "gain"],
           "uiBuilder": {"items": {"pads": {"element": {"mbg": {"btnCount": "{100000, 100000}"}}}}}},
          open(d + '/grid.json', 'w'))
json.dump({"classArray": ["Slider"], "keyArray": ["gain"],
           "uiBuilder": {"items": {"gain": {"minEnv": float('inf'), "val": float('nan')}}}},
          open(d + '/nan.json', 'w'))
open(d + '/huge-number.json', 'w').write('{"classArray": [1e999]}')
json.dump({"classArray": ["PopUpElement"], "keyArray": ["menu"],
           "uiBuilder": {"items": {"menu": {"popUp": {"PUB": {"menuItemArray": [
               {"title": "t%d" % i} for i in range(5000)]}}}}}},
          open(d + '/menu.json', 'w'))
)"),
              "");
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    canvas->createItemOfKind("Slider", "kept");
    for (const char* name : {"deep1000.json", "deep100000.json", "array.json", "huge.json", "missing.json"}) {
        std::string error;
        EXPECT_FALSE(ControlSurfaceLayoutFile::readFile((dir / name).string(), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"kept"})) << "nothing loaded";

    logging::Capture log;
    auto many = ControlSurfaceLayoutFile::readFile((dir / "many.json").string());
    ASSERT_TRUE(many);
    EXPECT_TRUE(log.contains("1000000 items are cut to 1024"));
    canvas->loadLocalPresetSnapshot(*many);
    EXPECT_EQ(canvas->keys().size(), 1024u);

    // Python writes non-finite numbers as NaN and Infinity, which JSON does not have; a number
    // past a double's range is refused too, and one made in memory is dropped.
    for (const char* name : {"nan.json", "huge-number.json"})
        EXPECT_FALSE(ControlSurfaceLayoutFile::readFile((dir / name).string())) << name;
    const Value clean = ControlSurfaceLayoutFile::sanitize(Value::dictionary(
        {{"classArray", Value::array({Value("Slider")})},
         {"uiBuilder",
          Value::dictionary(
              {{"items", Value::dictionary({{"gain", Value::dictionary({{"val", INFINITY}, {"minEnv", 0.5}})}})}})},
         {"keyArray", Value::array({Value("gain")})}}));
    EXPECT_EQ(clean["uiBuilder"]["items"]["gain"], Value::dictionary({{"minEnv", 0.5}}));
    EXPECT_TRUE(log.contains("1 numbers that are not finite are dropped"));
    // Settings under the item's own key are capped the same way; those of keys not listed go.
    const Value each = ControlSurfaceLayoutFile::sanitize(Value::dictionary(
        {{"classArray", Value::array({Value("MultiButtonElement")})},
         {"keyArray", Value::array({Value("pads")})},
         {"uiBuilder",
          Value::dictionary(
              {{"pads", Value::dictionary({{"mbg", Value::dictionary({{"btnCount", "{100000, 100000}"}})}})},
               {"stray", Value::dictionary({{"val", 1}})},
               {"KXGridSize", "{8, 8}"}})}}));
    EXPECT_EQ(each["uiBuilder"]["pads"]["mbg"]["btnCount"], Value("{64, 64}"));
    EXPECT_FALSE(each["uiBuilder"].has("stray"));
    EXPECT_EQ(each["uiBuilder"]["KXGridSize"], Value("{8, 8}"));
    auto grid = ControlSurfaceLayoutFile::readFile((dir / "grid.json").string());
    ASSERT_TRUE(grid);
    canvas->loadLocalPresetSnapshot(*grid);
    EXPECT_TRUE(log.contains("is cut to {64, 64}"));
    EXPECT_EQ(canvas->normalizedValArrayForKey("pads").size(), 4096u) << "as large as a grid the inspector makes";
    auto menu = ControlSurfaceLayoutFile::readFile((dir / "menu.json").string());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(log.contains("the 5000 menu items of \"menu\" are cut to 1024"));
    EXPECT_EQ((*menu)["uiBuilder"]["items"]["menu"]["popUp"]["PUB"]["menuItemArray"].size(), 1024u);
    ASSERT_TRUE(canvas->sliderForKey("gain"));
    canvas->sliderForKey("gain")->setDoubleValue(0.5);
    EXPECT_DOUBLE_EQ(canvas->sliderForKey("gain")->doubleValue(), 0.5);
}

// A small file that asks for many cells (1 024 grids of 1 024 cells, 1 024 pop-ups of 1 024
// entries) makes no more than the whole layout's budget: the items past it are dropped. A canvas
// built up to the budget in the application exports a file that imports whole.
TEST_F(ControlSurfaceLayoutFileTest, ALayoutMakesAtMostItsBudgetOfCellsAndWhatIsExportedImports) {
    ASSERT_EQ(python(R"(import json, sys
n = 1024
grids = {"classArray": ["MultiButtonElement"] * n, "keyArray": ["g%d" % i for i in range(n)],
         "uiBuilder": {"items": {"g%d" % i: {"element": {"mbg": {"btnCount": "{64, 16}"}}} for i in range(n)}}}
json.dump(grids, open(sys.argv[1] + '/grids.json', 'w'))
menus = {"classArray": ["PopUpButton"] * n, "keyArray": ["m%d" % i for i in range(n)],
         "uiBuilder": {"items": {"m%d" % i: {"itemNames": ["x"] * n} for i in range(n)}}}
json.dump(menus, open(sys.argv[1] + '/menus.json', 'w'))
)"),
              "");
    EXPECT_LT(fs::file_size(dir / "grids.json"), 200u << 10) << "a small file";
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    for (const char* name : {"grids.json", "menus.json"}) {
        logging::Capture log;
        std::string error;
        auto layout = ControlSurfaceLayoutFile::readFile((dir / name).string(), &error);
        ASSERT_TRUE(layout) << error;
        EXPECT_TRUE(log.contains("cells are cut to 16384")) << name;
        canvas->loadLocalPresetSnapshot(*layout);
        EXPECT_EQ(canvas->cellCount(), ControlSurfaceLayoutFile::kMaxCells) << name;
        EXPECT_EQ(canvas->keys().size(), 16u) << name;
    }
    // The application keeps to the same budget: no item past it, a grid no larger than it leaves.
    EXPECT_FALSE(canvas->createItemOfKind("Slider", "one more"));
    canvas->loadLocalPresetSnapshot(Value::dictionary());

    // The largest canvas: 1 024 items, grids of the largest size and as many cells as the budget
    // leaves.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(canvas->createItemOfKind(i % 2 ? "Slider" : "MultiSliderElement", "item " + std::to_string(i)));
    size_t room = ControlSurfaceLayoutFile::kMaxCells - canvas->cellCount();
    for (const std::string& key : canvas->keys()) {
        auto grid = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey(key));
        if (!grid || room == 0) continue;
        const int rows = int(std::min<size_t>(64, (room + 4) / 64));
        if (rows == 0) continue;
        grid->msg()->setCounts({64, rows}, false);
        room = ControlSurfaceLayoutFile::kMaxCells - std::min(canvas->cellCount(), ControlSurfaceLayoutFile::kMaxCells);
    }
    ASSERT_LE(canvas->cellCount(), ControlSurfaceLayoutFile::kMaxCells);
    EXPECT_GT(canvas->cellCount(), ControlSurfaceLayoutFile::kMaxCells - 64);
    const fs::path file = dir / "largest.json";
    std::string error;
    const Value made = canvas->createLocalPresetSnapshot();
    ASSERT_TRUE(ControlSurfaceLayoutFile::writeFile(file.string(), made, &error)) << error;
    EXPECT_LT(fs::file_size(file), ControlSurfaceLayoutFile::kMaxFileBytes);
    auto again = ControlSurfaceLayoutFile::readFile(file.string(), &error);
    ASSERT_TRUE(again) << error;
    auto copy = addSurface();
    copy->controlSurfaceView()->loadLocalPresetSnapshot(*again);
    EXPECT_EQ(copy->controlSurfaceView()->keys(), canvas->keys());
    EXPECT_EQ(copy->controlSurfaceView()->cellCount(), canvas->cellCount());
    EXPECT_EQ(copy->controlSurfaceView()->createLocalPresetSnapshot(), made);
    // A file Import would refuse is not written: what was there stays.
    Value tooLarge = made;
    tooLarge.set("padding", Value(std::string(ControlSurfaceLayoutFile::kMaxFileBytes, 'x')));
    EXPECT_FALSE(ControlSurfaceLayoutFile::writeFile(file.string(), tooLarge, &error));
    EXPECT_NE(error.find("more than the 16 MB a layout file may hold"), std::string::npos) << error;
    EXPECT_TRUE(ControlSurfaceLayoutFile::readFile(file.string(), &error)) << error;
}

TEST_F(ControlSurfaceLayoutFileTest, AnExportThatCannotBeWrittenLeavesWhatWasThere) {
    // A folder in the way: nothing replaces it, and no temporary file is left beside it.
    const fs::path taken = dir / "taken.json";
    fs::create_directories(taken / "inside");
    std::string error;
    EXPECT_FALSE(ControlSurfaceLayoutFile::writeFile(taken.string(), Value::dictionary(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // A folder that cannot be written to keeps the file (where the rights are checked).
    const fs::path file = dir / "kept.json";
    std::ofstream(file) << "{\"old\": true}";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(dir.c_str(), W_OK) == 0) return;
    EXPECT_FALSE(ControlSurfaceLayoutFile::writeFile(file.string(), Value::dictionary(), &error));
    std::ifstream in(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{\"old\": true}");
}
