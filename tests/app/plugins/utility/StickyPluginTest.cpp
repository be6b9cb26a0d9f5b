// The sticky note: its theme, its saved text (also archives written by Python's plistlib, and
// one that holds an object of a foreign class), its editable state and the inspector.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/plugins/utility/StickyPlugin.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
using StickyPluginTest = PluginsFixture;

// Checks how a sticky note gets its look, saves and restores its text and follows its inspector.
// Tests add notes to the fixture's plug-in list with addSticky; the restore test also loads
// archives that a small Python script writes to disk. The theme dictionary and the inspector are
// shared by the notes, so a test that changes either puts it back before it ends. Theme edits
// reach the notes through a notification and a drain of the main queue.
Ref<StickyPlugin> addSticky(ProjPlugins& list) {
    auto sticky = StickyPlugin::make();
    list.pluginArray()->lockAddObject(sticky);
    return sticky;
}

// An attributed-text archive as Python's plistlib writes it: the root an NSAttributedString of
// `text` whose attributes hold a colour and, when foreign is set, a link object of a class the
// note does not take.
Value::Data pythonArchive(const std::string& text, bool foreign) {
    const std::string dir = ::testing::TempDir();
    // The process number keeps test runs that go on at the same time apart, and "-f" separates the
    // two variants. The script has one name for both and is written anew on each call.
    const std::string out = dir + "/sticky-" + std::to_string(getpid()) + (foreign ? "-f" : "") + ".plist";
    const std::string script = dir + "/sticky-" + std::to_string(getpid()) + ".py";
    // U(n) is an index into objs, so entries can't be moved without renumbering. The root at 1
    // points to its text at 2 and its attributes at 3, whose keys are at 4 and 6 and values at 5
    // and 7; the class records follow from 8 to 11. The foreign flag changes just 6 and 7, to a
    // link of class NSURL.
    std::ofstream(script) << "import plistlib, sys\n"
                             "U = plistlib.UID\n"
                             "text, foreign, out = sys.argv[1], sys.argv[2] == '1', sys.argv[3]\n"
                             "objs = ['$null',\n"
                             " {'NSString': U(2), 'NSAttributes': U(3), '$class': U(8)},\n"
                             " text,\n"
                             " {'NS.keys': [U(4), U(6)], 'NS.objects': [U(5), U(7)], '$class': U(9)},\n"
                             " 'NSColor',\n"
                             " {'NSColorSpace': 1, 'NSRGB': b'1 0 0\\x00', '$class': U(10)},\n"
                             " 'NSLink' if foreign else 'Extra',\n"
                             " {'NS.relative': 'file:///etc/passwd', '$class': U(11)} if foreign else 'plain',\n"
                             " {'$classname': 'NSMutableAttributedString', '$classes': "
                             "['NSMutableAttributedString', 'NSAttributedString', 'NSObject']},\n"
                             " {'$classname': 'NSDictionary', '$classes': ['NSDictionary', 'NSObject']},\n"
                             " {'$classname': 'NSColor', '$classes': ['NSColor', 'NSObject']},\n"
                             " {'$classname': 'NSURL', '$classes': ['NSURL', 'NSObject']}]\n"
                             "d = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': U(1)},\n"
                             "     '$objects': objs}\n"
                             "plistlib.dump(d, open(out, 'wb'), fmt=plistlib.FMT_BINARY)\n";
    // The text goes to the shell between single quotes, so it must not contain one itself.
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + text + "' " + (foreign ? "1" : "0") + " '" + out + "'";
    // Empty data tells the caller that Python failed; the test asserts against it before it uses
    // the archive.
    if (std::system(command.c_str()) != 0) return {};
    // Binary mode, as a binary property list holds bytes that a text mode may change.
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    return Value::Data(bytes.begin(), bytes.end());
}
}  // namespace

TEST_F(StickyPluginTest, ANewNoteWearsTheSharedTheme) {
    auto sticky = addSticky(*list_);
    EXPECT_EQ(sticky->pluginName(), "Sticky 1");
    EXPECT_EQ(addSticky(*list_)->pluginName(), "Sticky 2");
    ASSERT_TRUE(sticky->textView());
    const auto bg = sticky->textView()->backgroundColor();
    ASSERT_TRUE(bg);
    EXPECT_NEAR(bg->red, 0.552941, 1e-6);
    EXPECT_NEAR(bg->green, 0.552941, 1e-6);
    EXPECT_NEAR(bg->blue, 0.552941, 1e-6);
    EXPECT_EQ(sticky->textView()->textColor().red, 0);
    EXPECT_TRUE(sticky->isEditable());
    // The border goes with the editable state: 2 while the note can be edited, 0 when it is
    // locked.
    EXPECT_EQ(sticky->borderType(), 2);

    // A theme edit reaches every live note.
    ASSERT_TRUE(StickyPlugin::_stickyColorDict()->setValueAt(
        {"textAttribs", "NSColor"}, keyedarchive::colorValue(ui::Color::deviceRGB(0, 0, 1, 1))));
    // Editing the dictionary alone does not redraw a note. The notification asks for it, and the
    // drain lets the work queued on the main thread run before the colour is read.
    NotificationCenter::defaultCenter().post(KXRedrawStickyNotification);
    dispatch::drainMainQueue();
    EXPECT_EQ(sticky->textView()->textColor().blue, 1);
    // Puts black back, since the dictionary outlives this test and later notes take their text
    // colour from it.
    StickyPlugin::_stickyColorDict()->setValueAt({"textAttribs", "NSColor"},
                                                 keyedarchive::colorValue(ui::Color::deviceRGB(0, 0, 0, 1)));
    NotificationCenter::defaultCenter().post(KXRedrawStickyNotification);
    dispatch::drainMainQueue();
}

TEST_F(StickyPluginTest, TextAndEditableStateSurviveASaveAndOnlyNotesAreTakenFromTheArchive) {
    auto written = addSticky(*list_);
    written->textView()->setString("Set list:\n1. Intro");
    written->textView()->setTextColor(ui::Color::deviceRGB(0, 0.5, 0, 1));
    written->setEditable(false);
    const Value saved = written->createSnapshot();
    ASSERT_TRUE(saved["attrStr"].isData());
    EXPECT_FALSE(saved.has("string"));
    // Read with true as the fallback, so a missing key can't pass for a locked note.
    EXPECT_EQ(saved["isEditable"].toBool(true), false);

    const Value::Data fromPython = pythonArchive("From Python", false);
    const Value::Data foreign = pythonArchive("Hidden", true);
    ASSERT_FALSE(fromPython.empty()) << "python3";
    ASSERT_FALSE(foreign.empty());
    // Returns the changed snapshot, so calls can be nested to set both attrStr and string on the
    // same base.
    auto with = [](Value snap, const char* key, const Value& v) {
        snap.set(key, v);
        return snap;
    };
    Value plain = Value::dictionary({{"kind", Value("StickyPlugin")}, {"RestContent", Value(true)}});
    // The last column says whether loading must log that attrStr held no usable text. That is
    // expected when attrStr is there but can't be taken, not when it is simply absent.
    const struct {
        const char* what;
        Value snap;
        std::string text;
        bool editable;
        bool logged;
    } cases[] = {
        {"our own save", saved, "Set list:\n1. Intro", false, false},
        {"attrStr wins over string", with(with(plain, "attrStr", Value(fromPython)), "string", Value("plain")),
         "From Python", true, false},
        {"only string", with(plain, "string", Value("Only plain")), "Only plain", true, false},
        {"a foreign class falls back to string", with(with(plain, "attrStr", Value(foreign)), "string", Value("Safe")),
         "Safe", true, true},
        {"data that is no archive", with(with(plain, "attrStr", Value(Value::Data{1, 2, 3})), "string", Value("Kept")),
         "Kept", true, true},
        {"no isEditable keeps the state", with(plain, "string", Value("x")), "x", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new note for each row starts out editable, so a row without isEditable expects true;
        // the saved one turns it off.
        auto note = addSticky(*list_);
        logging::Capture log;
        note->loadSnapshot(c.snap);
        EXPECT_EQ(note->textView()->string(), c.text);
        EXPECT_EQ(note->isEditable(), c.editable);
        EXPECT_EQ(note->borderType(), c.editable ? 2 : 0);
        EXPECT_EQ(log.contains("attrStr holds no attributed text"), c.logged);
    }
    // The restored attributes are the saved ones (until a theme edit).
    auto again = addSticky(*list_);
    again->loadSnapshot(saved);
    // The green of 0.5 was set before the save and differs from the black of the theme, so it must
    // come from the archive.
    EXPECT_NEAR(again->textView()->textColor().green, 0.5, 1e-6);
    auto red = addSticky(*list_);
    red->loadSnapshot(with(plain, "attrStr", Value(fromPython)));
    // The script stores the colour as the text "1 0 0", which is pure red.
    EXPECT_EQ(red->textView()->textColor().red, 1);
}

TEST_F(StickyPluginTest, TheInspectorShowsOneNoteAndLocksIt) {
    auto first = addSticky(*list_);
    auto second = addSticky(*list_);
    Ref<StickyPluginOptionsInspector> inspector = StickyPluginOptionsInspector::shared();
    EXPECT_EQ(inspector->name(), "Sticky Inspector");
    first->setInspected(true);
    inspector->refresh();
    EXPECT_EQ(inspector->options(), first->optionsController());
    EXPECT_EQ(inspector->titleText(), "(Sticky 1)");
    second->setInspected(true);
    inspector->refresh();
    // Inspecting the second note pushes the first one out instead of adding to it, so the count
    // stays at 1.
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 1);
    EXPECT_EQ(inspector->titleText(), "(Sticky 2)");
    EXPECT_FALSE(first->optionsController()->inspected());
    EXPECT_EQ(inspector->isEditableButton()->state(), ui::ControlState::On);

    // The state is set on the button first and then its action is called, which reads it and
    // applies it to the inspected note. The first note, no longer inspected, must stay editable.
    inspector->isEditableButton()->setState(ui::ControlState::Off);
    inspector->isEditableButtonUsed();
    EXPECT_FALSE(second->isEditable());
    EXPECT_EQ(second->borderType(), 0);
    EXPECT_TRUE(first->isEditable());
    inspector->isEditableButton()->setState(ui::ControlState::On);
    inspector->isEditableButtonUsed();
    EXPECT_EQ(second->borderType(), 2);
    // Taking out the last note leaves the shared inspector empty for the tests that follow.
    second->setInspected(false);
    inspector->refresh();
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);
}
