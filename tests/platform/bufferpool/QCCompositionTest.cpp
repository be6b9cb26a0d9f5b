// Composition-scene files read for their published ports, on files Python's plistlib wrote, and
// the scene that loads them: bad files open with what could be read and one log line.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <algorithm>
#include <set>

#include "platform/bufferpool/KXQCComposition.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/foundation/Log.h"
#include "tests/support/QCCompositionFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace {
// Reads fixture compositions and checks the ports, mode flags, problem text and log lines that
// come out, then loads one into a scene. Setup fails a test at once when the fixture folder could
// not be made, so a later null composition is not mistaken for a reader error. linesWhile runs a
// reading under a log capture of its own, which lets tests demand no line for a good file and
// exactly one for a bad one. Two tests also compare the process's peak memory before and after, to
// bound what a small file may grow into.
class QCCompositionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(qcfixtures::folder(true).empty()) << "python3 made no fixtures"; }
    static std::string at(const std::string& name) { return qcfixtures::at(name, true); }
    // The log lines the reading added.
    static size_t linesWhile(const std::function<void()>& fn) {
        // The capture must exist before fn runs. Since just the count is returned, callers pass
        // the composition out through a variable the lambda captures by reference.
        logging::Capture capture;
        fn();
        return capture.lines().size();
    }
};
}  // namespace

TEST_F(QCCompositionTest, BinaryAndXMLFilesGiveEveryPortInTheCompositionsOrderWithItsFields) {
    for (const char* name : {"Ports.qtz", "PortsXML.qtz"}) {
        SCOPED_TRACE(name);
        Ref<KXQCComposition> comp;
        EXPECT_EQ(linesWhile([&] { comp = KXQCComposition::initWithFile(at(name)); }), 0u);
        ASSERT_TRUE(comp);
        EXPECT_EQ(comp->compositionName(), "Port Show");
        EXPECT_EQ(comp->inputKeys(), (std::vector<std::string>{"Speed", "Scale", "Enabled", "Mode", "Caption", "Tint",
                                                               "Data", "Overlay", "inputImage"}));
        EXPECT_EQ(comp->outputKeys(), (std::vector<std::string>{"Level", "Label", "Shade", "Frame"}));
        // The explicit return type keeps this a reference into the composition; with a deduced one
        // each call would copy the port. The reference is valid as long as comp is.
        const auto in = [&](const char* key) -> const KXQCComposition::Port& { return comp->inputPort(key); };
        // Reached through its node's port.
        EXPECT_EQ(in("Speed").portClass, "QCNumberPort");
        EXPECT_EQ(in("Speed").inputMin.toDouble(), -1);
        EXPECT_EQ(in("Speed").defaultVal.toDouble(), 0.5);
        EXPECT_EQ(in("Scale").name, "Scale Splitter");
        EXPECT_EQ(in("Scale").inputMax.toDouble(), 10);
        EXPECT_TRUE(in("Enabled").defaultVal.toBool());
        // The labels are held by pointer and may be absent, so this is asserted before the next
        // line dereferences them.
        ASSERT_TRUE(in("Mode").indexLabels);
        EXPECT_EQ(*in("Mode").indexLabels, (std::vector<std::string>{"Off", "Slow", "Fast"}));
        EXPECT_EQ(in("Caption").defaultVal.toString(), "hello");
        EXPECT_EQ(in("Tint").defaultVal["blue"].toDouble(), 0.6);
        EXPECT_EQ(comp->outputPort("Level").defaultVal.toDouble(), 0.75);
        // An unknown key gives a port with empty fields instead of failing, so callers have to
        // test the contents.
        EXPECT_TRUE(comp->inputPort("Nothing").portClass.empty());
        EXPECT_TRUE(comp->hasFXInput());
        EXPECT_FALSE(comp->isMusicVisualizer() || comp->isCompositionMode() || comp->isTransitionMode());
        EXPECT_TRUE(comp->problem().empty());
    }
    Ref<KXQCComposition> vis = KXQCComposition::initWithFile(at("Visualizer.qtz"));
    Ref<KXQCComposition> transition = KXQCComposition::initWithFile(at("Transition.qtz"));
    ASSERT_TRUE(vis && transition);
    EXPECT_TRUE(vis->isMusicVisualizer() && vis->isCompositionMode() && !vis->hasFXInput());
    EXPECT_EQ(vis->compositionName(), "Visualizer");
    EXPECT_TRUE(transition->isTransitionMode() && transition->inputKeys().empty());
}

TEST_F(QCCompositionTest, BadFilesOpenWithWhatCouldBeReadAndOneLogLine) {
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    // The expected count is checked for every file, the names just where they are listed: Many.qtz
    // stops at kMaxPorts inputs, too many to write out, and the files with a count of 0 need no
    // names. Cycle.qtz keeps its one good port, so a bad port does not discard the others.
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        size_t inputCount;
    } cases[] = {
        {"Deep.qtz", {}, 0},        {"Huge.qtz", {}, 0},
        {"Text.qtz", {}, 0},        {"WrongTypes.qtz", {"Good", "Labels", "Colour"}, 3},
        {"Cycle.qtz", {"Fine"}, 1}, {"Many.qtz", {}, KXQCComposition::kMaxPorts},
        {"Million.qtz", {}, 0},  // refused by the property-list reader
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<KXQCComposition> comp;
        EXPECT_EQ(linesWhile([&] { comp = KXQCComposition::initWithFile(at(c.name)); }), 1u);
        // A bad file still gives a composition, with the reason in problem(). Null is kept for a
        // file that does not exist, as with Absent.qtz at the end of the test.
        ASSERT_TRUE(comp);
        EXPECT_FALSE(comp->problem().empty());
        EXPECT_EQ(comp->inputKeys().size(), c.inputCount);
        if (!c.inputs.empty()) {
            EXPECT_EQ(comp->inputKeys(), c.inputs);
        }
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a high-water mark that never falls, so memory freed after a reading still
    // counts here. Linux reports it in kilobytes, which makes the limit 512 MiB for all seven
    // files together.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512L * 1024) << "kilobytes grown";

    // Fields of the wrong type are dropped, the rest kept.
    Ref<KXQCComposition> wrong = KXQCComposition::initWithFile(at("WrongTypes.qtz"));
    // A reference into the composition, so wrong has to outlive it. The port survives with its
    // class alone, all its other fields having been dropped.
    const KXQCComposition::Port& good = wrong->inputPort("Good");
    EXPECT_EQ(good.portClass, "QCNumberPort");
    EXPECT_TRUE(good.name.empty() && good.inputMin.isNull() && good.inputMax.isNull() && good.defaultVal.isNull() &&
                !good.indexLabels);
    ASSERT_TRUE(wrong->inputPort("Labels").indexLabels);
    EXPECT_EQ(*wrong->inputPort("Labels").indexLabels, (std::vector<std::string>{"a", "b"}));
    // Dropping works inside a value too: the colour keeps its green component and loses the rest,
    // instead of being refused as a whole.
    EXPECT_EQ(wrong->inputPort("Colour").defaultVal, Value::dictionary({{"green", 0.5}}));
    EXPECT_EQ(wrong->compositionName(), "WrongTypes");
    EXPECT_TRUE(wrong->outputKeys().empty());
    EXPECT_FALSE(KXQCComposition::initWithFile(at("Absent.qtz")));
}

// Ports that reach the same node port share its description and its labels, so a small file that
// names one port of 4096 labels 4096 times stays small; what the ports hold in all is bounded, the
// ports past the bound left out with one log line; control characters in the name and in logged
// paths are escaped.
TEST_F(QCCompositionTest, SharedPortsStaySmallAndTheWholeFileHasOneBudget) {
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    Ref<KXQCComposition> amplify;
    EXPECT_EQ(linesWhile([&] { amplify = KXQCComposition::initWithFile(at("Amplify.qtz")); }), 0u);
    ASSERT_TRUE(amplify);
    ASSERT_EQ(amplify->inputKeys().size(), 4096u);
    const auto& first = amplify->inputPort("p0");
    ASSERT_TRUE(first.indexLabels);
    EXPECT_EQ(first.indexLabels->size(), 4096u);
    EXPECT_EQ(first.indexLabels->back(), "Label 4095");
    // Addresses are collected, not contents, so equal copies would count separately. A set that
    // ends with one element proves that all 4096 keys lead to the same description and the same
    // label list.
    std::set<const void*> descriptions, lists;
    for (const std::string& key : amplify->inputKeys()) {
        descriptions.insert(&amplify->inputPort(key));
        lists.insert(amplify->inputPort(key).indexLabels.get());
    }
    EXPECT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(lists.size(), 1u);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // Without sharing, 4096 ports of 4096 labels would need 16777216 strings, far more than 64
    // MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "kilobytes grown";

    // 4096 copies of a 64 KiB name would hold 256 MiB: the ports past the budget are left out.
    Ref<KXQCComposition> wide;
    logging::Capture log;
    wide = KXQCComposition::initWithFile(at("Wide.qtz"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(log.lines().size(), 1u);
    // The lower bound shows that the budget trims the file instead of emptying it. The upper one
    // counts 65536 bytes of name for each kept port. Port p7 is among those kept and still has its
    // own default value.
    const size_t kept = wide->inputKeys().size();
    EXPECT_GT(kept, 100u);
    EXPECT_LE(kept * 65536, KXQCComposition::kMaxPortBytes);
    EXPECT_EQ(wide->inputPort("p7").defaultVal.toInt(), 7);
    EXPECT_NE(wide->problem().find("the rest are left out"), std::string::npos) << wide->problem();

    Ref<KXQCComposition> control = KXQCComposition::initWithFile(at("Control.qtz"));
    ASSERT_TRUE(control);
    // The doubled backslashes stand for escaped text: the bell and the line feed each come back as
    // four visible characters. The input key in the next check holds a real escape byte, since
    // keys are not rewritten.
    EXPECT_EQ(control->compositionName(), "Bell\\x07\\x0AName");
    EXPECT_EQ(control->inputKeys(), (std::vector<std::string>{"Esc\x1b[31m", "Named"})) << "keys stay as given";
    // Tab becomes \x09 and the delete character, 0x7F, is escaped as well, with two uppercase hex
    // digits.
    EXPECT_EQ(KXQCComposition::printable("a\tb\x7F"), "a\\x09b\\x7F");
    logging::Capture bad;
    // The two bytes are not a property list, so reading fails and logs the path. The line feed in
    // that path must be escaped, or it would split the log entry in two.
    KXQCComposition::initWithData("/x/line\nbreak.qtz", Value::Data{'n', 'o'});
    ASSERT_EQ(bad.lines().size(), 1u);
    EXPECT_NE(bad.lines()[0].find("line\\x0Abreak.qtz"), std::string::npos) << bad.lines()[0];
}

TEST_F(QCCompositionTest, OnlyQtzPropertyListFilesLookLegit) {
    const struct {
        std::string path;
        bool legit;
    } cases[] = {{at("Ports.qtz"), true},
                 {at("PortsXML.qtz"), true},
                 {at("Text.qtz"), false},
                 {at("Huge.qtz"), false},
                 {at("Absent.qtz"), false},
                 {qcfixtures::folder(true), false},
                 {qcfixtures::folder(true) + ".make-compositions.py", false}};
    // The extension alone does not decide: Text.qtz and Huge.qtz carry it and are refused, while
    // the binary and the XML form both pass.
    for (const auto& c : cases) EXPECT_EQ(KXQCComposition::pathLooksLikeALegitComposition(c.path), c.legit) << c.path;
}

TEST_F(QCCompositionTest, TheSceneKeepsInputsOfItsCompositionAnswersOutputDefaultsAndRendersNothing) {
    Ref<QCGLScene> scene = QCGLScene::initCommonBackendSceneSized({8, 6});
    ASSERT_TRUE(scene);
    // The counter belongs to the class and not to this scene, so the test compares with its
    // earlier value instead of expecting 1.
    const size_t notices = QCGLScene::notRenderedNotices();
    scene->useFile(at("Ports.qtz"));
    ASSERT_TRUE(scene->comp());
    EXPECT_EQ(QCGLScene::notRenderedNotices(), notices + 1);
    EXPECT_EQ(scene->filePath(), at("Ports.qtz"));
    EXPECT_TRUE(scene->setValueForInputKey(Value(3.0), "Scale"));
    EXPECT_FALSE(scene->setValueForInputKey(Value(3.0), "Nothing"));
    // The refused key left no trace: the map holds just the value set for a real input.
    EXPECT_EQ(scene->inputValues(), (std::map<std::string, Value>{{"Scale", Value(3.0)}}));
    EXPECT_EQ(scene->valueForOutputKey("Label").toString(), "out");
    // Scale is an input, so asking for it as an output gives null even though a value was set for
    // it.
    EXPECT_TRUE(scene->valueForOutputKey("Scale").isNull());
    // Passing no path unloads the composition and clears the stored inputs with it, so they cannot
    // carry over to the next file.
    scene->useFile(std::nullopt);
    EXPECT_FALSE(scene->comp());
    EXPECT_TRUE(scene->inputValues().empty());
    scene->prepareToBeDeleted();
}
