#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/assets/AssetMgrVidFX.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/project/LegacyProjectConversion.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Older project files as another program writes them: Python's plistlib, the keyed archive
// built by hand with its UIDs in a binary property list.
void writeFixtures(const std::string& folder) {
    const std::string script = folder + "/make.py";
    std::ofstream(script) << R"PY(import plistlib, sys
folder = sys.argv[1]
archive = plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
    "$top": {"root": plistlib.UID(1)},
    "$objects": ["$null",
        {"NS.keys": [plistlib.UID(2)], "NS.objects": [plistlib.UID(3)], "$class": plistlib.UID(4)},
        "src", "/MIDI/Pad/ch. 4/note 60",
        {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}]},
    fmt=plistlib.FMT_BINARY)
foreign = plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
    "$top": {"root": plistlib.UID(1)},
    "$objects": ["$null", {"NS.string": "/MIDI/Pad/ch. 4/x", "$class": plistlib.UID(2)},
        {"$classname": "NSTask", "$classes": ["NSTask", "NSObject"]}]},
    fmt=plistlib.FMT_BINARY)
nopvn = {
    "prsts": {"rows": [{"src": "/MIDI/nanoKONTROL2/ch. 0/ctrl [1]"}, {"src": "/MIDI/IAC Bus 1/ch. 2 3/x"}]},
    "projPages": {"type": 12, "contents": []},
    "vidins": [],
    "plugins": [{"kind": "CuesPlugin", "lclPrsts": {"prsts": [
        {"name": "kept", "snap": {"cues": {"lclPrsts": [1], "rows": 2}}},
        {"name": "dropped", "snap": {"other": 1}}]}}],
    "archived": archive, "foreign": foreign, "blob": b"not an archive",
}
plistlib.dump(nopvn, open(folder + "/Show.jexo5", "wb"))
old = {
    "pageControllerSetup": {"pages": [{"name": "Page A", "uniqueFileId": 7, "contents": [
        0,
        {"uniqueFileId": 12, "fullPath": "/media/a.mov", "name": "a.mov", "kxFileType": 0,
         "movieProps": {"allowLiveUpdating": False}},
        {"uniqueFileId": 13, "fullPath": "/media/t.txt", "name": "Words", "kxFileType": 3,
         "movieProps": {"storeStringWithSetFileFlag": True, "myString": "Hello"}},
        "junk"]}]},
    "presets": [{"KXPMNameKey": "Intro", "compositorSnapshot": {"layerSnapArray": [
        {"layerName": "Layer 1", "groupFlag": False, "sourceDict": {"sourceFileID": 12},
         "movieSourceDict": {"speedSlider": {"behaviorFlag": 0, "value": 0.5},
                             "playOnceButton": {"buttonValue": 0}, "rLoopButton": {"buttonValue": 1},
                             "pauseToggleControl": {"buttonValue": 1}},
         "sizeController": {"layerPosMode": 2, "layerSizeMode": 7}, "dFactor": 771,
         "alphaSlider": {"behaviorFlag": 0, "value": 0.25},
         "fxChainSnapshot": [{"fxNameString": "CIColorInvert", "collapsedFlag": True},
                             {"fxNameString": "Comps/Blur.qtz", "attributeLoader": {"attributeDicts": []}}]},
        {"layerName": "Group", "groupFlag": True, "layerArray": [{"layerName": "Inner"}]}]},
     "PMSnapshot": [
        {"superSnap": {"name": "Sticky", "windowTitle": "Notes"}, "componentArray": [{"stickyString": "hi"}]},
        {"superSnap": {"name": "Gizmo", "windowTitle": "Old"}},
        {"superSnap": {"name": "Sticky"}}]}, 5],
    "layerChainManagerSnapshot": [{"KXPMNameKey": "Glow", "snapshot": [{"fxNameString": "CIBloom"}]},
                                  {"snapshot": []}],
}
plistlib.dump(old, open(folder + "/Tour.jexo", "wb"), fmt=plistlib.FMT_BINARY)
)PY";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + folder + "'").c_str()), 0);
}

class LegacyProjectConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::makeTempFolder("legacy");
        writeFixtures(folder);
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.title + ": " + r.message.substr(0, 40));
            return KXAlertAnswer{answer};
        });
    }
    void TearDown() override { alertpanel::presenter.reset(); }
    std::string folder;
    std::vector<std::string> alerts;
    int answer = kAlertDefaultReturn;
};
}  // namespace

TEST(LegacyProjectConversionRulesTest, TheChannelComponentOfAMidiSourceGoesOneUp) {
    struct Case {
        const char* src;
        std::optional<std::string> converted;
    } cases[] = {
        {"/MIDI/nanoKONTROL2/ch. 0/ctrl [1]", "/MIDI/nanoKONTROL2/ch. 1/ctrl [1]"},
        {"/MIDI/IAC Bus 1/ch. 9/note 60", "/MIDI/IAC Bus 1/ch. 10/note 60"},
        {"/midi/Pad/ch. 15/ctrl", "/midi/Pad/ch. 16/ctrl"},
        {"/MIDI/Pad/ch. 099/x", "/MIDI/Pad/ch. 100/x"},
        {"/MIDI/IAC Bus 1/ch. 2 3/x", std::nullopt},  // two runs of digits
        {"/MIDI/Pad/ch./x", std::nullopt},            // none
        {"/MIDI/ch. 0", std::nullopt},                // fewer than four components
        {"/OSC/Pad/ch. 0/x", std::nullopt},
        {"/MIDI/Pad 2/ctrl 7", std::nullopt},  // no channel component
        {"MIDI/Pad/ch. 0/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(legacyproject::midiSourceOneChannelUp(c.src), c.converted) << c.src;
}

TEST(LegacyProjectConversionRulesTest, OldSpeedsAndCompositionModesMapAsBefore) {
    struct Speed {
        double old, rate;
    } speeds[] = {{0.5, 0.5}, {0, 0}, {1, 1}, {0.75, 0.5 + 0.5 * std::log(1 + (std::sqrt(11.0) - 1)) / std::log(6.0)}};
    for (const Speed& s : speeds) EXPECT_NEAR(legacyproject::rateFromOldSpeed(s.old), s.rate, 1e-6) << s.old;
    struct Mode {
        Value mode, factor, kind, qc, ci;
        const char* name;
    } modes[] = {
        {Value(), Value(), Value(), Value(), Value(), "OpenGL- Add"},
        {Value(1), Value(772), Value(), Value(), Value(), "OpenGL- Add"},
        {Value(1), Value(771), Value(), Value(), Value(), "OpenGL- Over"},
        {Value(0), Value(), Value(), Value("Q"), Value("C"), "OpenGL- Add"},
        {Value(0), Value(), Value(1), Value("Glow"), Value("C"), "Glow"},
        {Value(0), Value(), Value(0), Value("Q"), Value("CIMultiply"), "CIMultiply"},
        {Value(0), Value(), Value(0), Value("Q"), Value(), "OpenGL- Add"},
        {Value(3), Value(771), Value(), Value(), Value(), "OpenGL- Add"},
    };
    for (const Mode& m : modes)
        EXPECT_EQ(legacyproject::compositionModeName(m.mode, m.factor, m.kind, m.qc, m.ci), m.name) << m.name;
}

TEST_F(LegacyProjectConversionTest, AFileWithoutAVersionOpensAsAnUpdatedCopyBesideIt) {
    const std::string source = folder + "/Show.jexo5";
    const std::string before = readAll(source);
    const std::string copy = legacyproject::convertMidiChannelFile(source);
    ASSERT_EQ(copy, folder + "/Show-updated.jexo5");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(readAll(source), before);
    std::optional<Value> d = plist::readFile(copy);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["pvn"], Value(1));
    for (const char* gone : {"prsts", "vidins", "projPages"}) EXPECT_FALSE(d->has(gone)) << gone;
    EXPECT_TRUE((*d)["_vidins"].isArray());
    EXPECT_EQ((*d)["_projPages"]["type"], Value(12));
    const Value& rows = (*d)["_prsts"]["rows"];
    EXPECT_EQ(rows.at(0)["src"], Value("/MIDI/nanoKONTROL2/ch. 1/ctrl [1]"));
    EXPECT_EQ(rows.at(1)["src"], Value("/MIDI/IAC Bus 1/ch. 2 3/x"));
    // The cue list keeps only presets holding cues, without the cues' own presets.
    const Value& presets = (*d)["plugins"].at(0)["lclPrsts"]["prsts"];
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets.at(0)["name"], Value("kept"));
    EXPECT_EQ(presets.at(0)["snap"]["cues"], Value::dictionary({{"rows", 2}}));
    // Archives are converted inside; data naming other classes, or no archive, stays as it was.
    std::optional<Value> inner = keyedarchive::unarchive((*d)["archived"].asData());
    ASSERT_TRUE(inner);
    EXPECT_EQ((*inner)["src"], Value("/MIDI/Pad/ch. 5/note 60"));
    std::optional<Value> original = plist::readFile(source);
    EXPECT_EQ((*d)["foreign"], (*original)["foreign"]);
    EXPECT_EQ((*d)["blob"], (*original)["blob"]);

    // A copy already there is replaced only when the user agrees.
    std::ofstream(copy) << "mine";
    answer = kAlertAlternateReturn;
    EXPECT_EQ(legacyproject::convertMidiChannelFile(source), "");
    EXPECT_EQ(readAll(copy), "mine");
    answer = kAlertDefaultReturn;
    EXPECT_EQ(legacyproject::convertMidiChannelFile(source), copy);
    EXPECT_TRUE(plist::readFile(copy));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].rfind("Project Conversion Warning: JEXO wants to convert", 0), 0u) << alerts[0];
}

TEST_F(LegacyProjectConversionTest, APreviousGenerationFileGivesPagesAndPresets) {
    const std::string source = folder + "/Tour.jexo";
    const std::string before = readAll(source);
    const std::string copy = legacyproject::convertOlderFile(source);
    ASSERT_EQ(copy, folder + "/Tour-b8.jexo5");
    EXPECT_EQ(readAll(source), before);
    std::optional<Value> d = plist::readFile(copy);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"projPages", "prsts"}));

    const Value& pages = (*d)["projPages"];
    EXPECT_EQ(pages["type"], Value(12));
    const Value& page = pages["contents"].at(0);
    EXPECT_EQ(page["name"], Value("Page A"));
    EXPECT_EQ(page["uniqueID"], Value(7));
    const Value& clips = page["contents"];
    ASSERT_EQ(clips.size(), 3u);  // the string entry is no clip
    EXPECT_EQ(clips.at(0)["name"], Value("<empty>"));
    EXPECT_EQ(clips.at(1)["path"], Value("KXFileClip:/12"));
    EXPECT_EQ(clips.at(1)["mediaSnap"], Value::dictionary({{"type", 1}, {"path", "/media/a.mov"}}));
    EXPECT_EQ(clips.at(1)["lock"], Value(true));
    EXPECT_EQ(clips.at(2)["mediaPath"], Value("jexo:/Text/New Text"));
    std::optional<Value> text = keyedarchive::unarchive(clips.at(2)["attribs"].asData());
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)["TXTString"], Value("Hello"));

    const Value& presets = (*d)["prsts"]["prsts"];
    ASSERT_EQ(presets.size(), 1u);  // the number is no preset
    EXPECT_EQ(presets.at(0)["name"], Value("Intro"));
    std::optional<Value> canvas = keyedarchive::unarchive(presets.at(0)["_layersSnapData"].asData());
    ASSERT_TRUE(canvas);
    EXPECT_EQ((*canvas)["name"], Value("Canvas/Main Output"));
    const Value& layers = (*canvas)["lyrs"];
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.at(0)["SRCCtrlr"]["filePlayerSnap"]["path"], Value("KXFileClip:/12"));
    EXPECT_EQ(layers.at(1)["grp"], Value(1));
    EXPECT_EQ(layers.at(1)["lyrs"].at(0)["name"], Value("Inner"));
    // The layer's movie controls, composition and Core Image effects; the composition effect
    // has no asset to name and is left out.
    const Value& movie = layers.at(0)["SRCCtrlr"]["filePlayerSnap"]["srcQT"]["qtSourceController"];
    EXPECT_EQ(movie["rateSlider"]["val"], Value(0.5));
    EXPECT_EQ(movie["rateSlider"]["sliderMode"], Value(1));
    EXPECT_EQ(movie["loopMode"]["selectedItemName"], Value("Reversing Loop"));
    EXPECT_EQ(movie["loopMode"]["menuItemArray"].size(), 2u);
    EXPECT_EQ(movie["playPauseButton"]["val"], Value(false));
    const Value& composition = layers.at(0)["CmpCtrlr"];
    EXPECT_EQ(composition["posMode"]["selectedItemName"], Value("Onscreen"));
    EXPECT_FALSE(composition.has("sizeMode"));
    EXPECT_EQ(composition["compMode"]["selectedItemName"], Value("OpenGL- Over"));
    EXPECT_EQ(composition["opacity"]["val"], Value(0.25));
    const Value& effects = layers.at(0)["FXCtrlr"]["fxChainSnap"]["itemArray"];
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects.at(0)["resourcePath"], Value("CIColorInvert"));
    EXPECT_EQ(effects.at(0)["className"], Value("CIFXObject"));
    EXPECT_EQ(effects.at(0)["colps"], Value(true));
    EXPECT_FALSE(layers.at(0).has("GrpCtrlr"));
    EXPECT_TRUE(layers.at(1).has("GrpCtrlr"));

    // The plug-ins: a known kind with its contents, an unknown one with its flags only, one
    // without a title left out; then the clock and the note.
    std::optional<Value> plugins = keyedarchive::unarchive(presets.at(0)["_pluginsSnapData"].asData());
    ASSERT_TRUE(plugins);
    const Value& list = (*plugins)["snapArray"];
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.at(0), Value::dictionary({{"RestContent", true},
                                             {"RestWin", true},
                                             {"kind", "StickyPlugin"},
                                             {"name", "Notes"},
                                             {"isEditable", true},
                                             {"string", "hi"}}));
    EXPECT_EQ(list.at(1), Value::dictionary({{"RestContent", true}, {"RestWin", true}}));
    EXPECT_EQ(list.at(2)["name"], Value("Clock 1"));
    EXPECT_EQ(list.at(3)["name"], Value("B7 -> B8 preset conversion complete!"));
    EXPECT_EQ(list.at(3)["isEditable"], Value(false));

    // Its copy has no version yet: it is converted once more.
    EXPECT_EQ(legacyproject::convertMidiChannelFile(copy), folder + "/Tour-b8-updated.jexo5");
}

// Asked first; agreed twice, the saved chains become one asset each, listed once.
TEST_F(LegacyProjectConversionTest, SavedLayerChainsBecomeChainAssetsWhenTheUserAgrees) {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(folder + "/SavedVidFXChains");
    ASSERT_TRUE(library);
    const std::string source = folder + "/Tour.jexo";
    answer = kAlertDefaultReturn;  // "No"
    ASSERT_FALSE(legacyproject::convertOlderFile(source, library.get()).empty());
    EXPECT_FALSE(library->assetWithName("Glow"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Convert Layer Chains to Assets?: ", 0), 0u) << alerts[0];
    // "Yes" to replacing the copy, "Convert them!" to the chains.
    alertpanel::presenter.install([](const KXAlertRequest& r) {
        return KXAlertAnswer{r.title == "Project Conversion Warning" ? kAlertDefaultReturn : kAlertAlternateReturn};
    });
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(legacyproject::convertOlderFile(source, library.get()).empty());
    Ref<AssetRefVidFXChain> glow = library->assetWithName("Glow");
    ASSERT_TRUE(glow);
    EXPECT_TRUE(glow->deletable());
    EXPECT_EQ(glow->assetSnapDict()["itemArray"].at(0)["resourcePath"], Value("CIBloom"));
    auto favorite = library->favoriteNamed(legacyproject::kConvertedChainsFavorite);
    ASSERT_TRUE(favorite);
    EXPECT_EQ(favorite->lockCount(), 1u);
    EXPECT_TRUE(fs::exists(library->libraryPath()));
}

TEST_F(LegacyProjectConversionTest, AFolderOrACopyThatCannotBeWrittenKeepsEverything) {
    // The copy's place is taken by a folder: the write fails, with an alert, and nothing changes.
    const std::string source = folder + "/Show.jexo5";
    fs::create_directories(folder + "/Show-updated.jexo5/inside");
    EXPECT_EQ(legacyproject::convertMidiChannelFile(source), "");
    EXPECT_TRUE(fs::is_directory(folder + "/Show-updated.jexo5/inside"));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].rfind("Project Conversion Warning: JEXO could not write", 0), 0u) << alerts[1];
    // A source that is no property list gives nothing, without an alert.
    std::ofstream(folder + "/Bad.jexo5") << "not a property list";
    alerts.clear();
    EXPECT_EQ(legacyproject::convertMidiChannelFile(folder + "/Bad.jexo5"), "");
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(fs::exists(folder + "/Bad-updated.jexo5"));
    // A folder that cannot be written (here: none).
    EXPECT_EQ(legacyproject::convertOlderFile(folder + "/gone/Tour.jexo"), "");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Project Conversion Warning: JEXO can't write", 0), 0u) << alerts[0];
}
