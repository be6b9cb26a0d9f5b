// The drag arrow window, the data-source mappings window and the data-source drag between
// them and a control: a row dragged onto a control gives it a receiver bound to the same
// source; the window lists every binding and its edits change the bindings. Drags made by
// another program (Python's plistlib writing a keyed archive) are read; foreign classes and
// malformed payloads are refused with nothing made.

#include <cstdlib>
#include <fstream>

#include "app/control/inspectors/DataSourceDragWin.h"
#include "app/control/inspectors/DataSourceDrop.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/control/inspectors/FloatNodeReceiverInspector.h"
#include "app/control/inspectors/WorkspaceDSOutlineViewCtrlr.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tests/app/control/inspectors/InspectorTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace inspectortest;
using controltest::FakeSlider;
using controltest::uniquePath;

namespace {

// A receiver's owner that describes itself, as a control does.
class DescribedOwner : public FakeSlider, public UIItemDescriptionProtocol {
public:
    // The text is set after construction, as makeObject is called here without arguments.
    static Ref<DescribedOwner> make(const std::string& text) {
        auto o = makeObject<DescribedOwner>();
        o->text = text;
        return o;
    }
    std::string uiItemDescription() const override { return text; }
    void setUIItemDescription(const std::string& t) override { text = t; }
    std::string text;

protected:
    DescribedOwner() : FakeSlider(0, 1) {}
    friend struct ::ObjectFactory;
};

// The rows below a row, depth first, as (path, text) with text the description or the name.
void collect(const Ref<WorkspaceDSObject>& row, std::vector<std::pair<std::string, std::string>>& out) {
    // The starting row itself is not listed, only what lies below it. A null row gives nothing, so
    // an empty tree needs no check by the caller.
    if (!row) return;
    for (long i = 0; i < row->numberOfChildren(); ++i) {
        auto child = row->subNodeAtIndex(i);
        // A receiver's row has a delegate description; a node's row may have none and then goes by
        // its name.
        out.emplace_back(child->path(), child->delegateDescription().value_or(child->name()));
        collect(child, out);
    }
}

// A node and the receivers bound to it are rows with the same path. delegateRow picks between
// them: true for a receiver's row, false for the node's own.
Ref<WorkspaceDSObject> findRow(const Ref<WorkspaceDSObject>& row, const std::string& path, bool delegateRow) {
    if (!row) return nullptr;
    for (long i = 0; i < row->numberOfChildren(); ++i) {
        auto child = row->subNodeAtIndex(i);
        if (child->path() == path && (child->delegate() != nullptr) == delegateRow) return child;
        // The search goes down into each child before trying the next, and the first match wins.
        // With several receivers on one path that is the first of them.
        if (auto found = findRow(child, path, delegateRow)) return found;
    }
    return nullptr;
}

// Writes a keyed archive with Python's plistlib: {key: {"src": src, "wantsEnbl": True}}, the
// inner dictionary archived with the given class name.
std::optional<Value::Data> pythonArchive(const std::string& key, const std::string& src,
                                         const std::string& innerClass) {
    // The script and its output share a fresh folder, so an archive left by an earlier call cannot
    // be read by mistake.
    const std::string dir = testenv::makeTempFolder("pyarchive");
    const std::string script = dir + "/make.py", out = dir + "/drag.plist";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before it is run. Each UID in it is an index into objs: 1 is the outer
    // dictionary, 2 its key, 3 the inner dictionary, 7 and 8 their class records, and 9 the True
    // for 'wantsEnbl'.
    std::ofstream(script) << "import plistlib, sys\n"
                             "U = plistlib.UID\n"
                             "key, src, inner, path = sys.argv[1:5]\n"
                             "objs = ['$null',\n"
                             "  {'NS.keys': [U(2)], 'NS.objects': [U(3)], '$class': U(7)},\n"
                             "  key,\n"
                             "  {'NS.keys': [U(4), U(5)], 'NS.objects': [U(6), U(9)], '$class': U(8)},\n"
                             "  'src', 'wantsEnbl', src,\n"
                             "  {'$classname': 'NSDictionary', '$classes': ['NSDictionary', 'NSObject']},\n"
                             "  {'$classname': inner, '$classes': [inner, 'NSObject']}, True]\n"
                             "root = {'$archiver': 'NSKeyedArchiver', '$version': 100000,\n"
                             "        '$top': {'root': U(1)}, '$objects': objs}\n"
                             "plistlib.dump(root, open(path, 'wb'), fmt=plistlib.FMT_BINARY)\n";
    // The key, source and class name stand in single quotes for the shell, so they must not
    // contain a single quote themselves.
    const std::string command =
        "/usr/bin/python3 " + script + " '" + key + "' '" + src + "' '" + innerClass + "' " + out + " 2>&1";
    // A nonzero status covers a missing interpreter as well as a failing script; the caller sees
    // no value instead of an empty archive.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ifstream in(out, std::ios::binary);
    return Value::Data((std::istreambuf_iterator<char>(in)), {});
}

// The type can be changed so that good data can also be offered under a type that is not a data
// source's.
Ref<ui::Pasteboard> dragWith(const Value::Data& data, const std::string& type = dragpayloads::kDataSourceDragType) {
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({type});
    pb->setData(data, type);
    return pb;
}

}  // namespace

// The frame is worked out from the fixed tail and the moving pointer, with an origin code saying
// in which corner the tail lies. The test goes from that calculation to the window's tail, the
// drawn arrow and the behaviour when the application is deactivated.
TEST(DataSourceDragWin, FollowsTheDragWithTheTailFixed) {
    struct Case {
        gfx::Point tail, pointer;
        gfx::Rect frame;
        int64_t origin;
    };
    // The frame reaches 12 beyond the two points on every side and is one larger than that sum.
    // For the first case x is 100 - 12 = 88 and the width 60 + 24 + 1 = 85. In the second the
    // points are level, which leaves a height of 0 + 24 + 1 = 25.
    const Case cases[] = {
        {{100, 100}, {160, 40}, gfx::Rect(88, 28, 85, 85), 2},
        {{100, 100}, {160, 100}, gfx::Rect(88, 88, 85, 25), 0},
        {{100, 100}, {40, 160}, gfx::Rect(28, 88, 85, 85), 1},
        {{100, 100}, {40, 40}, gfx::Rect(28, 28, 85, 85), 3},
    };
    auto win = DataSourceDragWin::mainDataSourceDragWin();
    ASSERT_EQ(win.get(), DataSourceDragWin::mainDataSourceDragWin().get()) << "one shared window";
    EXPECT_EQ(win->level(), ui::kPopUpMenuWindowLevel);
    EXPECT_EQ(win->styleMask(), unsigned(ui::kBorderlessWindowMask));
    for (const auto& c : cases) {
        auto [frame, origin] = DataSourceDragWin::frameForDrag(c.tail, c.pointer);
        EXPECT_EQ(frame, c.frame) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(origin, c.origin);
        win->setFrame(frame, origin);
        EXPECT_TRUE(win->isVisible());
        // The tail is read back from the window's frame and the code, so a code that did not fit
        // the frame would move it.
        EXPECT_EQ(win->tailCoords(), c.tail) << "the tail stays where the drag started";
        win->hide();
    }
    // The view draws between opposite corners; an unknown code draws nothing and puts the tail at zero.
    auto ends = DataSourceDragView::arrowEnds(gfx::Rect(0, 0, 85, 85), 2);
    ASSERT_TRUE(ends);
    // The ends lie 12 inside the view's corners, and 85 - 12 = 73.
    EXPECT_EQ(ends->first, (gfx::Point{12, 73}));
    EXPECT_EQ(ends->second, (gfx::Point{73, 12}));
    EXPECT_FALSE(DataSourceDragView::arrowEnds(gfx::Rect(0, 0, 85, 85), 5));
    win->setFrame(gfx::Rect(28, 28, 85, 85), 5);
    EXPECT_EQ(win->tailCoords(), (gfx::Point{0, 0}));
    win->hide();
    EXPECT_EQ(win->contentView()->hitTest(gfx::Point{40, 40}), nullptr) << "clicks go through the arrow";

    // The arrow goes while another application is active and comes back with this one; each
    // change is posted once.
    int resigned = 0;
    // Counts the notifications posted, so that a second report of the same state can be told from
    // a real change.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        kApplicationWillResignActiveNotification, nullptr, [&resigned](const Notification&) { ++resigned; });
    const Ref<ui::Application> app = ui::Application::sharedApplication();
    win->setFrame(gfx::Rect(28, 28, 85, 85), 0);
    app->noteActiveChanged(false);
    // The repeated call changes nothing, so the count below must stay at 1.
    app->noteActiveChanged(false);
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(resigned, 1);
    // The window comes back because it was showing when the application became inactive.
    app->noteActiveChanged(true);
    EXPECT_TRUE(win->isVisible());
    win->hide();
    // The observer holds a reference to the local counter, so it is removed before the counter
    // goes.
    NotificationCenter::defaultCenter().removeObserver(token);
}

// The window is followed through its life: it opens empty, lists new bindings, is filtered,
// changes and removes bindings through its rows, and closes. The rows are read from the tree it
// shows and the results from the receivers themselves.
TEST(DataSourceMappings, ListsEveryBindingAndItsEditsChangeTheBindings) {
    auto window = WorkspaceDSOutlineViewCtrlr::make();
    window->beginDisplaying();
    EXPECT_TRUE(window->isDisplaying());
    EXPECT_EQ(window->dataSourceMappingsWindowMenuItem->state(), ui::ControlState::On);
    std::vector<std::pair<std::string, std::string>> rows;
    collect(window->shownTree(), rows);
    // Nothing bound yet in this process: the one row says so.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second, WorkspaceDSOutlineViewCtrlr::kNoDataSourcesTitle);

    // Two controls on one MIDI controller node, one OSC receiver with its own description.
    const std::string midi = "/MIDI/ch. 2/ctrl [21]";
    const std::string osc = uniquePath("/OSC/mapped");
    auto fader = DescribedOwner::make("Layer 1 Opacity fäder");
    auto knob = DescribedOwner::make("Layer 2 Opacity knob");
    auto a = FloatNodeReceiver::createWithSrc(midi, true);
    a->setDelegate(fader);
    auto b = FloatNodeReceiver::createWithSrc(midi, true);
    b->setDelegate(knob);
    auto c = BoolNodeReceiver::createWithSrc(osc, true);
    c->setReceiverDescription("Play button");
    auto orphan = StringNodeReceiver::createWithSrc(uniquePath("/OSC/orphan"), true);
    send(midi, OSCValue::createWithFloat(0.5f));
    send(osc, OSCValue::createWithFloat(1));
    send(orphan->srcString(), OSCValue::createWithString("x"));
    // The rebuild is called by hand, so the test does not have to wait for the timer.
    window->redrawWorkspaceDSTimer();

    auto node = findRow(window->shownTree(), midi, false);
    ASSERT_TRUE(node) << a->srcString();
    ASSERT_EQ(node->numberOfChildren(), 2) << "one row per receiver under its node";
    // The rows under the node come in the order in which the receivers were made, fader first.
    EXPECT_EQ(node->subNodeAtIndex(0)->delegateDescription(), std::optional<std::string>("Layer 1 Opacity fäder"));
    EXPECT_EQ(node->subNodeAtIndex(1)->delegateDescription(), std::optional<std::string>("Layer 2 Opacity knob"));
    EXPECT_EQ(findRow(window->shownTree(), osc, true)->delegateDescription(),
              std::optional<std::string>("Play button"));
    EXPECT_EQ(findRow(window->shownTree(), orphan->srcString(), true)->delegateDescription(),
              std::optional<std::string>("???"));
    EXPECT_TRUE(node->subNodeAtIndex(0)->inspectDelegateButtonVisibility());

    // The filter keeps rows whose path or description holds either word (case and diacritics
    // aside), with their ancestors.
    window->expandItem(node);
    EXPECT_TRUE(window->isPathExpanded(midi));
    // Two words, either of which is enough: "FADER" finds "fäder" and "play" finds "Play button".
    // The knob's row holds neither and disappears, although it sits under the same node as the
    // fader's.
    type(window->searchField, "FADER play");
    rows.clear();
    collect(window->shownTree(), rows);
    std::set<std::string> texts;
    for (const auto& [path, text] : rows) texts.insert(text);
    EXPECT_TRUE(texts.count("Layer 1 Opacity fäder"));
    EXPECT_TRUE(texts.count("Play button"));
    EXPECT_FALSE(texts.count("Layer 2 Opacity knob"));
    EXPECT_FALSE(texts.count("???"));
    // The node is collapsed only in the filtered tree; the expansion remembered from the full tree
    // must remain.
    window->collapseItem(findRow(window->shownTree(), midi, false));
    EXPECT_TRUE(window->isPathExpanded(midi)) << "expansions while filtering are not remembered";
    type(window->searchField, "");
    ASSERT_TRUE(findRow(window->shownTree(), midi, false));
    EXPECT_EQ(findRow(window->shownTree(), midi, false)->numberOfChildren(), 2) << "clearing brings the full tree back";

    // Editing a receiver row's path rebinds it; the delete key unbinds the selected row's receiver.
    const std::string moved = uniquePath("/OSC/moved");
    // The knob's row is the second under the node, so the edit must reach b and leave a alone.
    auto bRow = findRow(window->shownTree(), midi, false)->subNodeAtIndex(1);
    window->setObjectValueForTableColumnByItem(window->outlineView.get(), Value(moved), nullptr, bRow);
    EXPECT_EQ(b->srcString(), moved);
    // What the knob got from the MIDI node is dropped, so the one value counted below comes from
    // the new path.
    knob->clear();
    send(moved, OSCValue::createWithFloat(0.25f));
    EXPECT_EQ(knob->received().size(), 1u) << "the edited binding gets the new source's values";
    // Text that is no address is refused and the binding keeps its last source.
    window->setObjectValueForTableColumnByItem(window->outlineView.get(), Value("not a path"), nullptr,
                                               findRow(window->shownTree(), moved, true));
    EXPECT_EQ(b->srcString(), moved);
    type(window->searchField, "Play");  // a filter shows every row it keeps expanded
    auto cRow = findRow(window->shownTree(), osc, true);
    const long row = window->outlineView->rowForItem(cRow);
    // An item hidden inside a collapsed parent has no row number, and the selection below needs
    // one.
    ASSERT_NE(row, kNotFound);
    window->outlineView->selectRowIndex(row);
    window->tableViewDeleteKeyPressed(window->outlineView.get());
    // Deleting the row does not destroy the receiver; it only puts it back to having no source.
    EXPECT_EQ(c->srcString(), kNoSrcChosen);
    type(window->searchField, "");
    EXPECT_FALSE(findRow(window->shownTree(), osc, true)) << "the unbound receiver leaves the list";

    // Closing the window stops the rebuilds and turns the menu item off.
    window->windowWillClose(window->dataSourceMappingsWindow.get());
    EXPECT_FALSE(window->isDisplaying());
    EXPECT_EQ(window->dataSourceMappingsWindowMenuItem->state(), ui::ControlState::Off);
    // A null item stands for the root, so the outline view is left with no rows at all.
    EXPECT_EQ(window->numberOfChildrenOfItem(window->outlineView.get(), nullptr), 0);
}

// A row is dragged from the mappings window and dropped on a control. The receiver's snapshot
// travels on the pasteboard, and a second receiver with the same source and settings is made from
// it.
TEST(DataSourceMappings, DraggingAReceiverRowOntoAControlBindsTheControl) {
    auto window = WorkspaceDSOutlineViewCtrlr::make();
    window->beginDisplaying();
    const std::string src = uniquePath("/OSC/dragged");
    auto fader = FakeSlider::make();
    auto r = FloatNodeReceiver::createWithSrc(src, true);
    r->setDelegate(fader);
    // A setting other than the default, so the drop below can show that the settings travel along
    // with the source.
    r->setInvertFlag(true);
    window->redrawWorkspaceDSTimer();

    auto nodeView = window->viewForItem(findRow(window->shownTree(), src, false));
    ASSERT_TRUE(nodeView);
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    EXPECT_TRUE(nodeView->textField->preventDrag()) << "a node's row cannot be dragged";
    EXPECT_FALSE(nodeView->textField->writeDragToPasteboard(*pb));

    auto rowView = window->viewForItem(findRow(window->shownTree(), src, true));
    ASSERT_TRUE(rowView);
    EXPECT_FALSE(rowView->textField->preventDrag());
    // The inspect button empties every inspector, then shows the row's receiver.
    FloatNodeReceiverInspector::install();
    // Empty until the hook runs, so the check below tells three outcomes apart: never called,
    // called too late (true) and called first (false).
    std::optional<bool> inspectedWhenEmptied;
    WorkspaceDSView::uninspectEverything.install([&] { inspectedWhenEmptied = r->inspected(); });
    rowView->inspectButtonUsed(nullptr);
    // The hook refers to locals of this test and is taken out as soon as it has served.
    WorkspaceDSView::uninspectEverything.reset();
    EXPECT_EQ(inspectedWhenEmptied, std::optional<bool>(false)) << "every inspector is emptied first";
    EXPECT_TRUE(r->inspected());
    FloatNodeReceiver::uninspectAll();
    Value dict = rowView->dsDragSourceSnapshotsDict();
    // The payload has a single key, the receiver's class name, which tells the drop what kind of
    // receiver to make.
    ASSERT_EQ(dict.keys(), std::vector<std::string>{"FloatNodeReceiver"});
    ASSERT_TRUE(rowView->textField->writeDragToPasteboard(*pb));
    // The drag session is played by hand: a move shows the arrow window and the end hides it
    // again.
    rowView->textField->draggingSessionMovedToPoint(gfx::Point{300, 200});
    EXPECT_TRUE(DataSourceDragWin::mainDataSourceDragWin()->isVisible()) << "the arrow follows the drag";
    rowView->textField->draggingSessionEnded(ui::kDragOperationCopy);
    EXPECT_FALSE(DataSourceDragWin::mainDataSourceDragWin()->isVisible());

    // The control the row is dropped on gets a receiver of the same kind and settings.
    auto target = FakeSlider::make();
    ASSERT_TRUE(datasourcedrops::canAccept(*pb));
    // The target becomes the new receiver's delegate, so values sent to the source reach it
    // without further setup.
    auto bound = datasourcedrops::receiverFromDrop(*pb, target);
    ASSERT_TRUE(std::dynamic_pointer_cast<FloatNodeReceiver>(bound));
    EXPECT_EQ(bound->srcString(), src);
    EXPECT_TRUE(std::static_pointer_cast<FloatNodeReceiver>(bound)->invertFlag());
    send(src, OSCValue::createWithFloat(0.25f));
    ASSERT_EQ(target->received().size(), 1u);
    // The inverted receiver turns 0.25 into 1 - 0.25 = 0.75, so the flag works and is not merely
    // stored.
    EXPECT_NEAR(target->received().back(), 0.75, 1e-6);
    window->redrawWorkspaceDSTimer();
    // The source now has two rows, the original receiver's and the dropped one's.
    EXPECT_EQ(findRow(window->shownTree(), src, false)->numberOfChildren(), 2) << "the new binding is listed";
    window->endDisplaying();
}

// An archive written by another program is read first, to show that the format is understood. The
// refused ones then differ in their class, key, length, type or shape, and none of them may leave
// a receiver behind.
TEST(DataSourceDrops, ReadOtherProgramsArchivesAndRefuseWhatIsNotADataSource) {
    const std::string src = uniquePath("/OSC/python");
    auto archived = pythonArchive("BoolNodeReceiver", src, "NSDictionary");
    ASSERT_TRUE(archived) << "python3 wrote no archive";
    auto owner = BoolOwner::make();
    auto r = datasourcedrops::receiverFromDrop(*dragWith(*archived), owner);
    ASSERT_TRUE(std::dynamic_pointer_cast<BoolNodeReceiver>(r));
    EXPECT_EQ(r->srcString(), src);
    // The archive's True for "wantsEnbl" has to arrive as a bool setting of the new receiver.
    EXPECT_TRUE(r->wantsToBeEnabled());

    // Both archives are well formed. One names a class other than a dictionary for the inner
    // object, the other uses a key that names no receiver class.
    auto foreignClass = pythonArchive("BoolNodeReceiver", src, "NSURL");
    auto foreignKey = pythonArchive("NSTask", src, "NSDictionary");
    ASSERT_TRUE(foreignClass && foreignKey);
    // The first half keeps the archive's opening bytes but loses its end, so it starts like a good
    // one.
    Value::Data truncated(archived->begin(), archived->begin() + static_cast<long>(archived->size() / 2));
    struct Bad {
        const char* what;
        Ref<ui::Pasteboard> pb;
    };
    const Bad bad[] = {
        {"a foreign class inside", dragWith(*foreignClass)},
        {"a class that is no receiver", dragWith(*foreignKey)},
        {"truncated", dragWith(truncated)},
        {"not an archive", dragWith({'h', 'e', 'l', 'l', 'o'})},
        {"another drag type", dragWith(*archived, dragpayloads::kCellSenderDragType)},
        {"two entries", dragWith(*keyedarchive::archive(Value::dictionary(
                            {{"FloatNodeReceiver", Value::dictionary()}, {"BoolNodeReceiver", Value::dictionary()}})))},
        {"a snapshot that is no dictionary",
         dragWith(*keyedarchive::archive(Value::dictionary({{"FloatNodeReceiver", "snap"}})))},
        {"a bare string", dragWith(*keyedarchive::archive(Value("FloatNodeReceiver")))},
    };
    // Receivers made earlier are still registered, so the count is compared with itself and not
    // with zero.
    const size_t receivers = KXNodeReceiver::receiverRegistry()->lockCount();
    for (const auto& b : bad) {
        // The early check and the actual drop are asked separately and must agree, so a control
        // never offers to take a drag that it would then refuse.
        EXPECT_FALSE(datasourcedrops::canAccept(*b.pb)) << b.what;
        EXPECT_FALSE(datasourcedrops::receiverFromDrop(*b.pb, owner)) << b.what;
    }
    EXPECT_EQ(KXNodeReceiver::receiverRegistry()->lockCount(), receivers) << "a refused drop makes no receiver";
}
