#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
        {"layerName": "Layer 1", "groupFlag": False, "sourceDict": {"sourceFileID": 12}},
        {"layerName": "Group", "groupFlag": True, "layerArray": [{"layerName": "Inner"}]}]}}, 5],
    "layerChainManagerSnapshot": [],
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
    std::optional<Value> plugins = keyedarchive::unarchive(presets.at(0)["_pluginsSnapData"].asData());
    ASSERT_TRUE(plugins);
    const Value& list = (*plugins)["snapArray"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0)["name"], Value("Clock 1"));
    EXPECT_EQ(list.at(1)["name"], Value("B7 -> B8 preset conversion complete!"));
    EXPECT_EQ(list.at(1)["isEditable"], Value(false));

    // Its copy has no version yet: it is converted once more.
    EXPECT_EQ(legacyproject::convertMidiChannelFile(copy), folder + "/Tour-b8-updated.jexo5");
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
