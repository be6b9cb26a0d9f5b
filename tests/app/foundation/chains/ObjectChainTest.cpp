/*
 * Checks a chain of elements from creation to teardown: saving and loading snapshots, editing and
 * searching the list, moving elements between chains, and handing a pointer down to every element.
 * Most cases start from a fixture that holds one manager and one empty chain made by it, fill the
 * chain with small recording elements, and compare the resulting order and each element's link
 * back to its chain. Loading is judged by object identity as well as by class, since matching
 * elements have to be reused and the rest torn down. The last case runs passes on a second thread
 * while the main thread keeps editing the list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "app/foundation/chains/ObjectChain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/foundation/chains/ChainTestElements.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Element = Ref<ObjectChainObject>;
using Elements = std::vector<Element>;

class ObjectChainTest : public ::testing::Test {
protected:
    // The classes are registered first because elements are created by class name through the
    // registry. Registration runs once per process, while the manager and chain are new for each
    // case.
    void SetUp() override {
        registerChainTestClasses();
        manager = ObjectChainManager::make();
        chain = manager->createChain();
    }
    // An element without a given name is named after its class, so the name lookups have something
    // to find.
    Element add(const std::string& className, const std::string& name = "") {
        Element e = makeTestElement(className, name.empty() ? className : name);
        chain->addObject(e);
        return e;
    }
    // Returns a copy of the list, so a case can keep it, or loop over it, while the chain changes.
    Elements members() const { return chain->itemArray()->lockCreateArrayCopy(); }
    std::vector<std::string> classes() const {
        std::vector<std::string> out;
        for (auto& e : members()) out.push_back(e->className());
        return out;
    }

    Ref<ObjectChainManager> manager;
    Ref<ObjectChain> chain;
};

// The snapshot of an element at level 0: the class name is all it writes.
Value entry(const std::string& className) { return Value::dictionary({{"className", className}}); }
Value itemSnap(std::initializer_list<Value> entries) {
    return Value::dictionary({{"itemArray", Value::array(entries)}});
}

// ---- snapshots

TEST_F(ObjectChainTest, SnapshotWritesOnlyKeysThatCarryInformation) {
    // A chain with no name and no elements saves an empty dictionary, not empty values under its
    // keys.
    EXPECT_EQ(chain->createSnapshot(), Value::dictionary());
    chain->setChainName("fx");
    EXPECT_EQ(chain->createSnapshot(), Value::dictionary({{"chainName", "fx"}}));
    auto x = add("ChainTestX");
    // A level other than 0 is written, so X saves two keys. Y stays at 0 and saves its class name
    // alone.
    std::static_pointer_cast<ChainTestElement>(x)->level = 3;
    add("ChainTestY");
    EXPECT_EQ(
        chain->createSnapshot(),
        Value::dictionary({{"chainName", "fx"},
                           {"itemArray", Value::array({Value::dictionary({{"className", "ChainTestX"}, {"level", 3}}),
                                                       entry("ChainTestY")})}}));
}

TEST_F(ObjectChainTest, LoadingRebuildsByIdentityCreationAndTeardown) {
    // Each row fills the chain with `before`, loads `snap`, and lists the classes expected after
    // it. With Y, X, Z before and entries X, Y, `source` is {1, 0}: both are reused in the new
    // order and Z is torn down. With a single X before and entries X, Y, X, it is {0, -1, -1},
    // since one element can serve just one entry.
    struct Case {
        const char* name;
        std::vector<std::string> before;
        Value snap;
        std::vector<std::string> after;
        std::vector<int> source;  // per final element: index in `before` it reuses, -1 when made new
        // An entry that yields no element logs two lines, so one bad entry counts as 2.
        size_t logLines;
    } cases[] = {
        {"nil empties", {"ChainTestX", "ChainTestY"}, Value(), {}, {}, 0},
        {"no items empties", {"ChainTestX"}, Value::dictionary(), {}, {}, 0},
        {"empty items empties", {"ChainTestX"}, itemSnap({}), {}, {}, 0},
        {"own snapshot keeps everything",
         {"ChainTestX", "ChainTestY", "ChainTestX"},
         itemSnap({entry("ChainTestX"), entry("ChainTestY"), entry("ChainTestX")}),
         {"ChainTestX", "ChainTestY", "ChainTestX"},
         {0, 1, 2},
         0},
        {"reuse and tear down",
         {"ChainTestY", "ChainTestX", "ChainTestZ"},
         itemSnap({entry("ChainTestX"), entry("ChainTestY")}),
         {"ChainTestX", "ChainTestY"},
         {1, 0},
         0},
        {"second entry of a class creates",
         {"ChainTestX"},
         itemSnap({entry("ChainTestX"), entry("ChainTestY"), entry("ChainTestX")}),
         {"ChainTestX", "ChainTestY", "ChainTestX"},
         {0, -1, -1},
         0},
        {"unknown class is skipped",
         {},
         itemSnap({entry("ChainTestX"), entry("NoSuchClass"), entry("ChainTestY")}),
         {"ChainTestX", "ChainTestY"},
         {-1, -1},
         2},
        {"registered non-element is refused",
         {},
         itemSnap({entry("ChainTestNotElement"), entry("ChainTestZ")}),
         {"ChainTestZ"},
         {-1},
         2},
        {"entry without class",
         {"ChainTestX"},
         itemSnap({Value::dictionary({{"resourcePath", "/a/b.mov"}}), entry("ChainTestX")}),
         {"ChainTestX"},
         {0},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chain is shared by all rows, so what the previous row left is cleared out first.
        chain->removeAllObjects();
        Elements before;
        for (auto& cls : c.before) before.push_back(add(cls));
        // Started after the chain is filled, so only what the load logs is counted.
        logging::Capture log;
        chain->loadSnapshot(c.snap);
        EXPECT_EQ(classes(), c.after);
        Elements after = members();
        ASSERT_EQ(after.size(), c.source.size());
        // Comparing addresses works because `before` still holds a reference to each old element:
        // none is freed, so no new element can turn up at an old address.
        std::set<const void*> kept;
        for (size_t i = 0; i < after.size(); ++i) {
            // Reused and new elements alike have to point back to this chain.
            EXPECT_EQ(after[i]->chain(), chain);
            if (c.source[i] >= 0) {
                EXPECT_TRUE(identical(after[i], before[size_t(c.source[i])])) << "element " << i;
                kept.insert(after[i].get());
            } else {
                // An element expected to be new must not be any of the old ones, whatever its
                // class.
                for (auto& b : before) EXPECT_FALSE(identical(after[i], b)) << "element " << i;
            }
            // Reused elements were loaded once with their entry, new ones once at creation.
            EXPECT_EQ(std::static_pointer_cast<ChainTestElement>(after[i])->loads.load(), 1);
        }
        // Old elements that no entry claimed must be both marked deleted and cut off from the
        // chain.
        for (auto& b : before) {
            if (kept.count(b.get())) continue;
            EXPECT_TRUE(b->deleted());
            EXPECT_EQ(b->chain(), nullptr);
        }
        // The two messages are counted together, so the row fixes their sum and not how many there
        // are of each.
        EXPECT_EQ(log.count("\t\terr: -[ObjectChain loadSnapshot:] : couldn't create from snap dict, resourcePath: ") +
                      log.count("\t\terr: couldn't find object matching dict "),
                  c.logLines);
        // The log count is tested first, so the null snapshot and the empty lists are not indexed.
        // Rows with log lines have at least one entry, which makes at(0) valid.
        if (c.logLines && c.snap["itemArray"].at(0).has("resourcePath")) {
            EXPECT_TRUE(log.contains("resourcePath: /a/b.mov"));
        }
    }
}

TEST_F(ObjectChainTest, ManagerCreatesOnlyItsFamily) {
    auto fam = FamManager::make();
    // The plain manager accepts classes registered below ObjectChainObject. The other accepts
    // FamBase and what descends from it, so FamElem passes both, while ObjectChainObject, the
    // parent of FamBase, is refused by the family manager.
    struct Case {
        Ref<ObjectChainManager> manager;
        const char* className;
        bool made;
    } cases[] = {
        {manager, "ChainTestX", true},
        {manager, "FamElem", true},
        {manager, "ChainTestNotElement", false},
        {manager, "NoSuchClass", false},
        {fam, "FamBase", true},
        {fam, "FamElem", true},
        {fam, "ChainTestX", false},
        {fam, "ObjectChainObject", false},
    };
    for (const auto& c : cases) {
        auto made = c.manager->allocObjectFromSnap(Value::dictionary({{"className", c.className}, {"level", 7}}));
        EXPECT_EQ(made != nullptr, c.made) << c.className;
        if (made) {
            EXPECT_EQ(made->className(), c.className);
            // Level 7 can only come from the dictionary, so this shows that the new element was
            // also loaded from it.
            EXPECT_EQ(std::static_pointer_cast<ChainTestElement>(made)->level, 7);
        }
    }
    EXPECT_EQ(manager->allocObjectFromSnap(Value()), nullptr);
    // A class name that is not a string is treated like a missing one: no element is made.
    EXPECT_EQ(manager->allocObjectFromSnap(Value::dictionary({{"className", 5}})), nullptr);
}

TEST_F(ObjectChainTest, SnapshotSurvivesPlistFilesAndUserDefaults) {
    chain->setChainName("numFX");
    std::static_pointer_cast<ChainTestElement>(add("ChainTestX"))->level = 2;
    add("ChainTestZ");
    // A negative level checks that the sign survives each of the storage formats.
    std::static_pointer_cast<ChainTestElement>(add("FamElem"))->level = -4;
    Value snap = chain->createSnapshot();
    std::string dir = testenv::makeTempFolder("snap");

    std::vector<Value> readBack;
    // The snapshot is put under a key of an outer dictionary, so it is read back as a nested value
    // from both formats.
    for (auto format : {plist::Format::XML, plist::Format::Binary}) {
        std::string path = dir + (format == plist::Format::XML ? "/chain.plist" : "/chain.bplist");
        ASSERT_TRUE(plist::writeFile(path, Value::dictionary({{"chain", snap}}), format));
        auto file = plist::readFile(path);
        ASSERT_TRUE(file);
        readBack.push_back((*file)["chain"]);
    }
    {
        auto defaults = UserDefaults::openAt(dir + "/defaults.plist");
        defaults->setObject("chainSnap", snap);
        // Writes the defaults to disk before the block ends. The file is then opened anew below,
        // so the value read back comes through a second defaults object.
        ASSERT_TRUE(defaults->synchronize());
    }
    readBack.push_back(UserDefaults::openAt(dir + "/defaults.plist")->objectForKey("chainSnap"));

    for (const Value& back : readBack) {
        // Each copy is loaded into an empty chain. With no elements to reuse, the classes and
        // levels have to come from the stored data.
        auto fresh = manager->createChain();
        fresh->loadSnapshot(back);
        // Only the items are compared, since the saved dictionary also has a chain name and
        // loading does not apply it.
        EXPECT_EQ(fresh->createSnapshot()["itemArray"], snap["itemArray"]);
        EXPECT_EQ(fresh->chainName(), "");  // the owner names the chain
    }
}

// ---- list operations

TEST_F(ObjectChainTest, InsertRemoveAndFind) {
    auto a = add("ChainTestX", "a"), b = add("ChainTestY", "b");
    // `d` is given the name "a" as well, so that searching from the front and from the end find
    // different elements.
    auto c = makeTestElement("ChainTestZ", "c"), d = makeTestElement("ChainTestZ", "a");
    chain->insertObject(c, 3);  // count + 1: ignored
    EXPECT_EQ(c->chain(), nullptr);
    chain->insertObject(c, 2);  // count: appends
    chain->insertObject(d, 0);
    // From a, b the accepted inserts give a, b, c and then d, a, b, c. The refused insert at 3
    // left no trace.
    EXPECT_EQ(members(), (Elements{d, a, b, c}));

    EXPECT_TRUE(identical(chain->findObjectNamed("a"), d));
    EXPECT_TRUE(identical(chain->fromEndFindObjectNamed("a"), a));
    EXPECT_EQ(chain->findObjectNamed("zz"), nullptr);
    EXPECT_TRUE(identical(chain->findObjectAfterThis(a), b));
    // The last element has no successor, and the next check uses an element that is not in the
    // chain at all. Both give null.
    EXPECT_EQ(chain->findObjectAfterThis(c), nullptr);
    EXPECT_EQ(chain->findObjectAfterThis(makeTestElement("ChainTestX")), nullptr);
    EXPECT_TRUE(identical(chain->firstObjectInChain(), d));
    EXPECT_TRUE(identical(chain->lastObjectInChain(), c));

    // Bypassed elements stay in the chain but do not count as enabled. Switching one back is
    // enough to change the answer.
    for (auto& e : members()) e->setBypass(true);
    EXPECT_FALSE(chain->hasAtLeastOneEnabledObject());
    b->setBypass(false);
    EXPECT_TRUE(chain->hasAtLeastOneEnabledObject());

    // Index 9 is past the end and does nothing, so the removal at 0 takes out `d`.
    chain->removeObjectAtIndex(9);
    chain->removeObjectAtIndex(0);
    EXPECT_EQ(d->chain(), nullptr);
    EXPECT_TRUE(chain->quietlyRemoveObject(b));
    // The second call reports false because `b` has already left the chain.
    EXPECT_FALSE(chain->quietlyRemoveObject(b));
    auto other = manager->createChain();
    other->addObject(d);
    chain->removeObject(d);  // not in this chain: left alone
    EXPECT_EQ(d->chain(), other);
    EXPECT_EQ(members(), (Elements{a, c}));

    // This removal also prepares the elements for deletion, unlike tearing down the chain, which
    // leaves them undeleted.
    chain->prepAndRemoveAllObjects();
    EXPECT_EQ(chain->count(), 0);
    EXPECT_TRUE(a->deleted() && c->deleted());
    EXPECT_EQ(a->chain(), nullptr);
}

TEST_F(ObjectChainTest, MovesWithinAndAcrossChains) {
    auto other = manager->createChain();
    other->setUIItemDescription("other chain");
    // A chain that has been torn down, and an element that was in it, kept for the checks after
    // the table.
    auto dead = manager->createChain();
    auto deadTarget = makeTestElement("ChainTestX", "t");
    dead->addObject(deadTarget);
    dead->prepareToBeDeleted();

    // Indexes refer to the order before the move. Moving 0 after 2 in a, b, c takes `a` out and
    // puts it behind `c`, giving b, c, a. Moving 0 after 4 takes `a` from this chain and puts it
    // behind `e` in the other one.
    struct Case {
        const char* name;
        int moved, target;  // indexes into a, b, c (chain) and d, e (other); -1 a loose element
        bool after;
        std::vector<std::string> chainAfter, otherAfter;
    } cases[] = {
        {"before, same chain", 2, 0, false, {"c", "a", "b"}, {"d", "e"}},
        {"after the last appends", 0, 2, true, {"b", "c", "a"}, {"d", "e"}},
        {"after, same chain", 0, 1, true, {"b", "a", "c"}, {"d", "e"}},
        {"before itself", 1, 1, false, {"a", "b", "c"}, {"d", "e"}},
        {"after itself", 1, 1, true, {"a", "b", "c"}, {"d", "e"}},
        {"target without chain", 0, -1, false, {"a", "b", "c"}, {"d", "e"}},
        {"into another chain", 1, 3, false, {"a", "c"}, {"b", "d", "e"}},
        {"after into another chain", 0, 4, true, {"b", "c"}, {"d", "e", "a"}},
        {"loose element joins", -1, 3, true, {"a", "b", "c"}, {"d", "loose", "e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both chains are rebuilt for each row, because a row may have carried elements from one
        // to the other.
        chain->removeAllObjects();
        other->removeAllObjects();
        Elements all;
        for (const char* n : {"a", "b", "c"}) all.push_back(add("ChainTestX", n));
        for (const char* n : {"d", "e"}) {
            all.push_back(makeTestElement("ChainTestY", n));
            other->addObject(all.back());
        }
        auto loose = makeTestElement("ChainTestZ", "loose");
        Element moved = c.moved < 0 ? loose : all[size_t(c.moved)];
        // A target of -1 is a new element that belongs to no chain, so there is no place to move
        // to and both lists stay as they were.
        Element target = c.target < 0 ? makeTestElement("ChainTestZ", "nowhere") : all[size_t(c.target)];
        if (c.after)
            chain->moveObjectToAfterObject(moved, target);
        else
            chain->moveObjectToBeforeObject(moved, target);
        // Lists the names of a chain and checks on the way that each element points back to it, so
        // a move that updates the list but not the link fails.
        auto names = [](const Ref<ObjectChain>& ch) {
            std::vector<std::string> out;
            for (auto& e : ch->itemArray()->lockCreateArrayCopy()) {
                out.push_back(e->name());
                EXPECT_EQ(e->chain(), ch) << e->name();
            }
            return out;
        };
        EXPECT_EQ(names(chain), c.chainAfter);
        EXPECT_EQ(names(other), c.otherAfter);
        // Targets 3 and 4 are in the other chain, and an element that arrives there takes on that
        // chain's description, whether it came from a chain or was loose.
        if (c.target >= 3) {
            EXPECT_EQ(moved->uiItemDescription(), "other chain");
        }
    }
    // Into a chain that was torn down, or by a torn-down receiver: nothing moves.
    chain->removeAllObjects();
    auto a = add("ChainTestX", "a");
    chain->moveObjectToBeforeObject(a, deadTarget);
    EXPECT_EQ(a->chain(), chain);
    EXPECT_EQ(dead->count(), 0);
    auto b = add("ChainTestX", "b");
    // Both elements are in the live chain, where this move would give b, a. The order stays a, b
    // because the chain asked to do it is torn down.
    dead->moveObjectToBeforeObject(b, a);
    EXPECT_EQ(members(), (Elements{a, b}));
}

TEST_F(ObjectChainTest, ElementQuietMovesAndRemoval) {
    auto a = add("ChainTestX", "a"), b = add("ChainTestY", "b"), c = add("ChainTestZ", "c");
    // A quiet move returns false when the element is already at that end, and the list is left
    // alone.
    EXPECT_FALSE(a->quietlyMoveToBeginningOfChain());
    EXPECT_FALSE(c->quietlyMoveToEndOfChain());
    EXPECT_EQ(members(), (Elements{a, b, c}));
    EXPECT_TRUE(c->quietlyMoveToBeginningOfChain());
    EXPECT_EQ(members(), (Elements{c, a, b}));
    EXPECT_TRUE(c->quietlyMoveToEndOfChain());
    EXPECT_EQ(members(), (Elements{a, b, c}));
    // The plain form reports nothing, so its effect is read from the list: b, a, c.
    b->moveToBeginningOfChain();
    EXPECT_EQ(members(), (Elements{b, a, c}));

    EXPECT_TRUE(a->quietlyRemoveFromChain());
    EXPECT_FALSE(a->quietlyRemoveFromChain());
    c->prepareToBeDeleted();
    c->removeFromChain();  // a prepared element stays until its owner removes it
    EXPECT_EQ(members(), (Elements{b, c}));
    // `c` is last here, so a move to the beginning would change the order. It is refused because
    // the element has been prepared for deletion.
    EXPECT_FALSE(c->quietlyMoveToBeginningOfChain());
    b->removeFromChain();
    EXPECT_EQ(members(), (Elements{c}));
}

TEST_F(ObjectChainTest, ElementMatching) {
    auto x = makeTestElement("ChainTestX");
    // Null, an empty dictionary, another class and a class name that is not a string all fail to
    // match. Both checks must give the same answer for these elements.
    struct Case {
        Value snap;
        bool matches;
    } cases[] = {
        {Value(), false},
        {Value::dictionary(), false},
        {entry("ChainTestY"), false},
        {Value::dictionary({{"className", 1}}), false},
        {entry("ChainTestX"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x->matchesSnap(c.snap), c.matches) << c.snap.debugString();
        EXPECT_EQ(x->verySimilarToSnap(c.snap), c.matches) << c.snap.debugString();
    }
    EXPECT_EQ(x->createSnapshot(), entry("ChainTestX"));
}

TEST_F(ObjectChainTest, DescriptionsArePushedDown) {
    auto a = add("ChainTestX");
    chain->setUIItemDescription("Layer 1 FX");
    EXPECT_EQ(a->uiItemDescription(), "Layer 1 FX");
    // An element added after the description was set receives it on joining, just as those already
    // present received it when it was set.
    auto b = add("ChainTestY");
    EXPECT_EQ(b->uiItemDescription(), "Layer 1 FX");
    // Preparing an element clears its description, and later attempts to set one have no effect.
    b->prepareToBeDeleted();
    EXPECT_EQ(b->uiItemDescription(), "");
    b->setUIItemDescription("ignored");
    EXPECT_EQ(b->uiItemDescription(), "");
}

// ---- teardown

TEST_F(ObjectChainTest, TeardownAndManagerList) {
    // With the chain made in SetUp this is the second one in the manager's list.
    auto second = manager->createChain();
    EXPECT_EQ(manager->chainArray()->lockCount(), 2u);
    EXPECT_EQ(chain->delegate(), std::static_pointer_cast<ObjectChainDelegateProtocol>(manager));

    auto a = add("ChainTestX");
    chain->prepareToBeDeleted();
    chain->prepareToBeDeleted();  // harmless
    EXPECT_EQ(chain->count(), 0);
    EXPECT_FALSE(a->deleted());  // owners prepare elements themselves
    // Teardown takes the chain off the manager's list at once, although the fixture still holds a
    // reference to it.
    EXPECT_EQ(manager->chainArray()->lockCount(), 1u);
    auto late = makeTestElement("ChainTestY");
    // A torn-down chain accepts no new elements through either way of adding, and the refused
    // element is left without a chain.
    chain->addObject(late);
    EXPECT_FALSE(chain->quietlyAddObject(late));
    EXPECT_EQ(late->chain(), nullptr);
    EXPECT_EQ(chain->count(), 0);
    EXPECT_EQ(chain->findObjectNamed("ChainTestX"), nullptr);
    EXPECT_EQ(chain->createSnapshot(), Value::dictionary());

    // A chain freed without teardown leaves the list too; the manager lives while a chain does.
    WeakRef<ObjectChainManager> weakManager = manager;
    // Dropping this reference frees the chain and shortens the list, so the manager's list does
    // not keep its chains alive.
    second.reset();
    EXPECT_EQ(manager->chainArray()->lockCount(), 0u);
    // The torn-down chain still owns a reference to its manager, so the manager goes only when
    // that chain is released too.
    manager.reset();
    EXPECT_FALSE(weakManager.expired());  // `chain` still holds it
    chain.reset();
    EXPECT_TRUE(weakManager.expired());
}

// Without a manager no chain is made: the result is null.
TEST(ObjectChainCreation, NeedsAManager) { EXPECT_EQ(ObjectChain::initWithManager(nullptr), nullptr); }

// ---- passes

TEST_F(ObjectChainTest, PassVisitsEveryElementInOrder) {
    PassRecord record;
    chain->passPtrThruChain(&record);
    EXPECT_TRUE(record.visited.empty());
    add("ChainTestX", "a");
    // A bypassed element is still visited by the pass and shows up in the record below.
    add("ChainTestY", "b")->setBypass(true);
    add("ChainTestZ", "c");
    // The test elements dereference the pointer without checking it, so the chain has to stop a
    // null pass before it reaches them.
    chain->passPtrThruChain(nullptr);
    chain->passPtrThruChain(&record);
    EXPECT_EQ(record.visited, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ObjectChainTest, PassOnAnotherThreadWhileTheMainThreadEdits) {
    // The six names are all different, which lets the render thread spot a repeated visit by
    // comparing names.
    for (int i = 0; i < 6; ++i) add(i % 2 ? "ChainTestX" : "ChainTestY", "e" + std::to_string(i));
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0}, torn{0};
    std::thread render([&] {
        while (!stop.load()) {
            // Each pass gets its own record, so names from an earlier pass cannot look like
            // repeats. The number visited is not checked, since the extra element below comes and
            // goes.
            PassRecord record;
            chain->passPtrThruChain(&record);
            std::set<std::string> seen(record.visited.begin(), record.visited.end());
            if (seen.size() != record.visited.size()) ++torn;  // an element visited twice
            ++passes;
        }
    });
    for (int round = 0; round < 300; ++round) {
        // A copy taken before the edits. From e0 to e5 the first move puts e5 in front, and the
        // second sends e0 to the end: e5, e1, e2, e3, e4, e0.
        Elements now = members();
        chain->moveObjectToBeforeObject(now.back(), now.front());
        now.front()->quietlyMoveToEndOfChain();
        auto extra = makeTestElement("ChainTestZ", "x" + std::to_string(round));
        // The index runs from 0 to 3 and the chain holds six elements, so the insert is always in
        // range. The removal that follows brings the count back to six.
        chain->insertObject(extra, uint32_t(round % 4));
        chain->removeObject(extra);
        // Every fiftieth round, six times in all, the chain also reloads its own snapshot while
        // passes may be running.
        if (round % 50 == 0) chain->loadSnapshot(chain->createSnapshot());
    }
    // Lets the render thread complete at least ten passes even if it started late, but waits no
    // longer than ten seconds for them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (passes.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The flag has to be set before the join, or the thread would keep looping. Nothing may return
    // from the case between starting the thread and joining it, because destroying a std::thread
    // that is still joinable ends the program.
    stop = true;
    render.join();
    EXPECT_EQ(torn.load(), 0);
    // The moves and reloads, and the paired inserts and removals, must leave the number of
    // elements as it was.
    EXPECT_EQ(chain->count(), 6);
}

}  // namespace
