/*
 * Checks an OSC address tree through its public calls: lookup and creation, dispatch, renaming,
 * deletion, pattern search and edits from several threads. The fixture gives each test a new space
 * with a watcher already set as its delegate, so creations are logged as well as renames.
 * Recorders bound to nodes count messages and log names, and the tests compare those logs with
 * what lookup returns. The threaded tests read most results after joining their threads or between
 * barrier waits, which is what makes the unlocked reads valid.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPath.h"
#include "tests/support/TestEnvironment.h"

namespace {
// Records what a node tells it.
class Recorder : public Object, public OSCNodeDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Recorder> make() { return makeObject<Recorder>(); }
    // Counts first, stores the details under the lock, and runs the hook last with the lock
    // released. The hook may edit the tree and so bring another notification to this recorder,
    // which would deadlock on the non-recursive mutex if it were still held.
    void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) override {
        received++;
        {
            std::lock_guard lk(lock);
            lastThread = std::this_thread::get_id();
            lastNode = node;
            lastMsg = msg;
        }
        if (onMessage) onMessage(node);
    }
    void nodeNameChanged(const Ref<OSCNode>& node) override {
        std::lock_guard lk(lock);
        // The name is read during the call, so the log keeps the path the node had when it was
        // told, not the one it has when the test looks.
        renames.push_back(node->fullName());
    }
    void nodeDeleted(const Ref<OSCNode>& node) override {
        std::lock_guard lk(lock);
        deletions.push_back(node->fullName());
    }

    // Atomic because several senders may bump it at once while a test reads it without taking the
    // lock.
    std::atomic<int> received{0};
    std::mutex lock;
    std::thread::id lastThread;
    Ref<OSCNode> lastNode;
    Ref<OSCMessage> lastMsg;
    std::vector<std::string> renames, deletions;
    // Not covered by the lock: set it before messages start to flow. Left empty, it is skipped.
    std::function<void(const Ref<OSCNode>&)> onMessage;
};

class SpaceWatcher : public Object, public OSCAddressSpaceDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<SpaceWatcher> make() { return makeObject<SpaceWatcher>(); }
    // Also called for new nodes, not just renamed ones: creating a path of three new components
    // appends three entries.
    void nodeRenamed(const Ref<OSCNode>& node) override {
        {
            std::lock_guard lk(lock);
            paths.push_back(node->fullName());
        }
        // Runs after the lock is released because a hook that creates nodes re-enters this method
        // on the same thread.
        if (onRenamed) onRenamed(node);
    }
    std::mutex lock;
    std::vector<std::string> paths;
    std::function<void(const Ref<OSCNode>&)> onRenamed;
};

Ref<OSCMessage> floatMsg(const std::string& address, float v) {
    auto m = OSCMessage::createWithAddress(address);
    m->addFloat(v);
    return m;
}

class OSCAddressSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        space = OSCAddressSpace::make();
        watcher = SpaceWatcher::make();
        // Set before a test creates its first node, otherwise the first creations would be absent
        // from the log.
        space->setDelegate(watcher);
    }
    Ref<OSCAddressSpace> space;
    Ref<SpaceWatcher> watcher;
};
}  // namespace

TEST_F(OSCAddressSpaceTest, CreatingFindsAndReportsEveryNewNode) {
    // Without the second argument a lookup creates nothing, so the path is still absent here.
    EXPECT_EQ(space->findNodeForAddress("/MIDI/ch. 1/ctrl [7]"), nullptr);
    auto node = space->findNodeForAddress("/MIDI/ch. 1/ctrl [7]", true);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->fullName(), "/MIDI/ch. 1/ctrl [7]");
    EXPECT_EQ(node->nodeName(), "ctrl [7]");
    EXPECT_EQ(node->addressSpace(), space);
    EXPECT_EQ(space->findNodeForAddress("/MIDI/ch. 1/ctrl [7]"), node);
    EXPECT_EQ(space->findNodeForAddress("/MIDI/ch. 1/ctrl [7]", true), node) << "no duplicate";
    // Parents are reported before children. There are three entries although creation was
    // requested twice, since the second request found the existing node.
    EXPECT_EQ(watcher->paths, (std::vector<std::string>{"/MIDI", "/MIDI/ch. 1", "/MIDI/ch. 1/ctrl [7]"}));
    // The space is itself the root node of its tree.
    EXPECT_EQ(space->findNodeForAddress("/"), space);
    // Malformed addresses give null even when creation is requested: empty, no leading slash,
    // trailing slash, empty component, and a '#' in a name. Spaces and square brackets are
    // accepted, as the address above shows.
    for (const char* bad : {"", "MIDI", "/MIDI/", "//MIDI", "/a#b"}) {
        EXPECT_EQ(space->findNodeForAddress(bad, true), nullptr) << bad;
    }
}

TEST_F(OSCAddressSpaceTest, DispatchReachesLiveDelegatesOnTheCallingThread) {
    auto node = space->findNodeForAddress("/OSC/a", true);
    auto rec = Recorder::make();
    node->addDelegate(rec);
    // Binding the same delegate twice leaves one binding, so one message must count once.
    node->addDelegate(rec);
    EXPECT_EQ(node->delegateCount(), 1u);
    {
        // The test's only reference ends with this block, without unbinding, so the dispatch below
        // meets a delegate that has gone.
        auto gone = Recorder::make();
        node->addDelegate(gone);
    }
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        space->dispatchMessage(floatMsg("/OSC/a", 0.5f));
    });
    // The join orders the worker's writes before the reads below, so lastThread and lastNode can
    // be read without the lock.
    t.join();
    EXPECT_EQ(rec->received, 1);
    EXPECT_EQ(rec->lastThread, worker);
    EXPECT_EQ(rec->lastNode, node);
    EXPECT_EQ(node->lastReceivedValue()->floatValue(), 0.5f);
    // An address with no node and a null message are both ignored: the count is still 1 at the
    // end.
    space->dispatchMessage(floatMsg("/OSC/missing", 1));
    space->dispatchMessage(nullptr);
    node->removeDelegate(rec.get());
    space->dispatchMessage(floatMsg("/OSC/a", 0.7f));
    EXPECT_EQ(rec->received, 1);
    // The node keeps its last message even though the recorder was unbound before that message
    // came.
    EXPECT_EQ(node->lastReceivedMessage()->calculateFloatValue(), 0.7f);
}

TEST_F(OSCAddressSpaceTest, RenamingMovesTheSubtreeAndTellsDelegates) {
    auto leaf = space->findNodeForAddress("/a/b/c", true);
    auto mid = space->findNodeForAddress("/a/b");
    auto rec = Recorder::make();
    leaf->addDelegate(rec);
    // Drops the three creation entries so that only the rename is compared.
    watcher->paths.clear();

    ASSERT_TRUE(mid->setNodeName("B"));
    EXPECT_EQ(leaf->fullName(), "/a/B/c");
    EXPECT_EQ(space->findNodeForAddress("/a/B/c"), leaf);
    EXPECT_EQ(space->findNodeForAddress("/a/b/c"), nullptr);
    // Only the parent was renamed, but the leaf's full path changed with it, so the leaf's
    // delegate is told too.
    EXPECT_EQ(rec->renames, std::vector<std::string>{"/a/B/c"});
    EXPECT_EQ(watcher->paths, (std::vector<std::string>{"/a/B", "/a/B/c"}));

    // The parent /x does not exist yet and is made on the way. The node B becomes y below it and
    // takes its child along, while /a stays behind with no children.
    ASSERT_TRUE(space->renameAddress("/a/B", "/x/y"));
    EXPECT_EQ(leaf->fullName(), "/x/y/c");
    EXPECT_EQ(space->findNodeForAddress("/a")->childCount(), 0u);

    // Gives mid, now /x/y, a sibling whose name the refused edits can collide with.
    space->findNodeForAddress("/x/z", true);
    struct Refused {
        const char* what;
        bool ok;
    };
    // The calls run in order while the array is being built, and the checks come afterwards. Each
    // refusal has to leave the tree as it was, or the later rows would test a different tree.
    const Refused refused[] = {
        {"sibling taken", mid->setNodeName("z")},
        {"name with slash", mid->setNodeName("p/q")},
        {"target taken", space->renameAddress("/x/y", "/x/z")},
        {"into own subtree", space->renameAddress("/x", "/x/y/c/d")},
        {"missing source", space->renameAddress("/nope", "/n")},
        {"invalid target", space->renameAddress("/x/y", "/x/")},
    };
    for (const auto& r : refused) EXPECT_FALSE(r.ok) << r.what;
    EXPECT_EQ(leaf->fullName(), "/x/y/c");
}

TEST_F(OSCAddressSpaceTest, DeletingTearsDownTheSubtreeAndTellsDelegates) {
    auto leaf = space->findNodeForAddress("/a/b/c", true);
    auto mid = space->findNodeForAddress("/a/b");
    auto recLeaf = Recorder::make(), recMid = Recorder::make();
    leaf->addDelegate(recLeaf);
    mid->addDelegate(recMid);
    // A null node means delete, and it fails when there is nothing at the address.
    EXPECT_FALSE(space->setNode(nullptr, "/a/q"));
    ASSERT_TRUE(space->setNode(nullptr, "/a/b"));
    EXPECT_EQ(space->findNodeForAddress("/a/b"), nullptr);
    // Each node is told under the name it has once out of the tree.
    EXPECT_EQ(recLeaf->deletions, std::vector<std::string>{"/c"});
    EXPECT_EQ(recMid->deletions, std::vector<std::string>{"/b"});
    EXPECT_EQ(leaf->fullName(), "/c");
    // The test's own reference keeps the object available after its teardown, so its state can
    // still be inspected.
    EXPECT_TRUE(leaf->objectDeleted());
    EXPECT_EQ(leaf->delegateCount(), 0u);
    // Sent straight to the node, because the space no longer finds it by address.
    leaf->dispatchMessage(floatMsg("/a/b/c", 1));
    EXPECT_EQ(recLeaf->received, 0) << "a deleted node delivers nothing";

    // The name given here is replaced by the last component of the address it is placed at, "new".
    auto fresh = OSCNode::createWithName("ignored");
    fresh->findLocalNodeNamed("kid", true);
    // Cleared after the child is made, so the log holds only what placing the subtree reports: the
    // node, then its child.
    watcher->paths.clear();
    ASSERT_TRUE(space->setNode(fresh, "/a/new"));
    EXPECT_EQ(space->findNodeForAddress("/a/new/kid")->fullName(), "/a/new/kid");
    EXPECT_EQ(watcher->paths, (std::vector<std::string>{"/a/new", "/a/new/kid"}));
    EXPECT_FALSE(space->setNode(fresh, "/b")) << "a node already in a tree is not put elsewhere";
    EXPECT_EQ(OSCNode::createWithName("bad/name"), nullptr);
}

TEST_F(OSCAddressSpaceTest, CallbacksMayChangeTheTreeAndTheirOwnBindings) {
    auto node = space->findNodeForAddress("/n", true);
    auto rec = Recorder::make();
    // Captures by reference: a copy of rec stored in its own hook would make the recorder keep
    // itself alive.
    rec->onMessage = [&](const Ref<OSCNode>& n) {
        // Unbinds while its own notification is running, so the second dispatch must leave the
        // count at 1.
        n->removeDelegate(rec.get());
        space->findNodeForAddress("/made/in/callback", true);
    };
    node->addDelegate(rec);
    watcher->onRenamed = [&](const Ref<OSCNode>& n) {
        // The name test stops the recursion: this inner creation reports /made/by and
        // /made/by/watcher, neither of which equals /made.
        if (n->fullName() == "/made") space->findNodeForAddress("/made/by/watcher", true);
    };
    space->dispatchMessage(floatMsg("/n", 1));
    space->dispatchMessage(floatMsg("/n", 1));
    EXPECT_EQ(rec->received, 1);
    EXPECT_TRUE(space->findNodeForAddress("/made/in/callback"));
    EXPECT_TRUE(space->findNodeForAddress("/made/by/watcher"));
}

TEST_F(OSCAddressSpaceTest, ConcurrentDispatchWhileTheTreeChanges) {
    constexpr int kNodes = 16;
    std::vector<Ref<Recorder>> recs;
    for (int i = 0; i < kNodes; ++i) {
        auto rec = Recorder::make();
        space->findNodeForAddress("/t/" + std::to_string(i), true)->addDelegate(rec);
        recs.push_back(rec);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    std::atomic<long> sent{0};
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            // Sends at least 200 messages even if the editor finishes first, and the break below
            // bounds the loop if the editor is slow.
            for (int k = 0; !stop || k < 200; ++k) {
                // The offset t starts the senders at different nodes: sender 2 begins with /t/2
                // and wraps to /t/0 after /t/15.
                space->dispatchMessage(floatMsg("/t/" + std::to_string((k + t) % kNodes), 0.5f));
                sent++;
                if (k > 20000) break;
            }
        });
    }
    std::thread editor([&] {
        for (int k = 0; k < 300; ++k) {
            // Seven paths in rotation, so each is created, moved and deleted again many times:
            // /tmp/3/x is made, /tmp/3 becomes /tmp/3moved, then goes with its child.
            std::string p = "/tmp/" + std::to_string(k % 7);
            space->findNodeForAddress(p + "/x", true);
            space->renameAddress(p, p + "moved");
            space->setNode(nullptr, p + "moved");
            // Found in every round, because only this thread renames it and it restores the name
            // before the next round.
            auto n = space->findNodeForAddress("/t/3");
            n->setNodeName("three");
            n->setNodeName("3");
        }
        stop = true;
    });
    // The editor must finish first, since it sets the flag that lets the senders stop.
    editor.join();
    for (auto& s : senders) s.join();
    long got = 0;
    for (auto& r : recs) got += r->received;
    EXPECT_GT(got, 0);
    // Not an equality: a message to /t/3 is dropped if it arrives while that node is called
    // "three".
    EXPECT_LE(got, sent.load());
    // The binding has to survive 600 renames.
    EXPECT_EQ(space->findNodeForAddress("/t/3")->delegateCount(), 1u);
}

// A repeated address keeps a copy of a short delegate list: the copy must follow the list as it
// grows past it and shrinks back, and skip a delegate that has gone.
TEST_F(OSCAddressSpaceTest, RepeatedAddressesFollowTheDelegateList) {
    auto node = space->findNodeForAddress("/list", true);
    std::vector<Ref<Recorder>> recs;
    for (int i = 0; i < 4; ++i) recs.push_back(Recorder::make());
    auto counts = [&] {
        std::vector<int> out;
        // -1 marks a recorder the test has released.
        for (auto& r : recs) out.push_back(r ? r->received.load() : -1);
        return out;
    };
    node->addDelegate(recs[0]);
    space->dispatchMessage(floatMsg("/list", 1));
    EXPECT_EQ(counts(), (std::vector<int>{1, 0, 0, 0}));
    for (int i = 1; i < 4; ++i) node->addDelegate(recs[size_t(i)]);
    space->dispatchMessage(floatMsg("/list", 2));
    EXPECT_EQ(counts(), (std::vector<int>{2, 1, 1, 1})) << "grown past the copy";
    // Leaves recorders 1 and 3 bound, so the next message moves the counts from 2, 1, 1, 1 to 2,
    // 2, 1, 2.
    node->removeDelegate(recs[0].get());
    node->removeDelegate(recs[2].get());
    space->dispatchMessage(floatMsg("/list", 3));
    EXPECT_EQ(counts(), (std::vector<int>{2, 2, 1, 2})) << "shrunk back";
    // Releases the recorder without unbinding it, leaving recorder 3 as the only live one.
    recs[1].reset();
    space->dispatchMessage(floatMsg("/list", 4));
    EXPECT_EQ(counts(), (std::vector<int>{2, -1, 1, 3})) << "one gone";

    // Delegates added and removed while other threads dispatch to the node.
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&] {
            for (int k = 0; (k < 200 || !stop) && k < 100000; ++k) space->dispatchMessage(floatMsg("/list", 5));
        });
    }
    for (int k = 0; k < 500; ++k) {
        auto passing = Recorder::make();
        node->addDelegate(passing);
        // Odd rounds unbind; even rounds just let the recorder go at the end of the iteration.
        // Both ways of leaving the list are mixed with dispatch.
        if (k % 2) node->removeDelegate(passing.get());
    }
    stop = true;
    for (auto& s : senders) s.join();
    // Only recorder 3 remains: the 250 recorders dropped without unbinding must not be counted.
    EXPECT_EQ(node->delegateCount(), 1u);
    EXPECT_EQ(node->lastReceivedValue()->calculateFloatValue(), 5.0f);
}

// Each edit leaves a node that dispatch found before somewhere else: repeated addresses must
// reach what is at the address now.
TEST_F(OSCAddressSpaceTest, RepeatedAddressesFollowRenamesAndDeletions) {
    struct Edit {
        const char* what;
        std::function<void(OSCAddressSpace&, const Ref<OSCNode>& node)> apply;
        const char* newPath;  // where the old node is afterwards, or nullptr when it is gone
    };
    const Edit edits[] = {
        {"node renamed", [](OSCAddressSpace&, const Ref<OSCNode>& n) { n->setNodeName("renamed"); }, "/p/renamed"},
        {"parent renamed", [](OSCAddressSpace&, const Ref<OSCNode>& n) { n->parentNode()->setNodeName("q"); }, "/q/n"},
        {"address moved", [](OSCAddressSpace& s, const Ref<OSCNode>&) { s.renameAddress("/p", "/m/p"); }, "/m/p/n"},
        {"node deleted", [](OSCAddressSpace& s, const Ref<OSCNode>&) { s.setNode(nullptr, "/p/n"); }, nullptr},
        {"parent deleted", [](OSCAddressSpace& s, const Ref<OSCNode>&) { s.setNode(nullptr, "/p"); }, nullptr},
        {"node detached", [](OSCAddressSpace&, const Ref<OSCNode>& n) { n->parentNode()->removeLocalNode(n); },
         nullptr},
        {"node replaced",
         [](OSCAddressSpace& s, const Ref<OSCNode>&) { s.setNode(OSCNode::createWithName("x"), "/p/n"); }, nullptr},
    };
    for (const Edit& edit : edits) {
        // A new space for each edit, so one edit's leftovers cannot affect the next.
        auto edited = OSCAddressSpace::make();
        auto old = edited->findNodeForAddress("/p/n", true);
        auto oldRec = Recorder::make();
        old->addDelegate(oldRec);
        // Repeats the address before the edit, so that anything remembered about it already points
        // to the old node.
        for (int i = 0; i < 3; ++i) edited->dispatchMessage(floatMsg("/p/n", 1));
        ASSERT_EQ(oldRec->received, 3) << edit.what;
        edit.apply(*edited, old);
        // Creates a node if the edit left the address empty, or finds the replacement in the "node
        // replaced" case.
        auto now = edited->findNodeForAddress("/p/n", true);
        // The reference in old keeps that object alive, so a new node cannot share its memory
        // address and compare equal by accident.
        ASSERT_NE(now, old) << edit.what;
        auto nowRec = Recorder::make();
        now->addDelegate(nowRec);
        edited->dispatchMessage(floatMsg("/p/n", 2));
        EXPECT_EQ(oldRec->received, 3) << edit.what << ": the old node was hit at its old address";
        EXPECT_EQ(nowRec->received, 1) << edit.what;
        if (edit.newPath) {
            edited->dispatchMessage(floatMsg(edit.newPath, 3));
            // Three messages before the edit plus this one: a moved node must still be reachable
            // at its new path.
            EXPECT_EQ(oldRec->received, 4) << edit.what << ": the old node at " << edit.newPath;
        }
    }
    // The same address in two spaces is two nodes.
    auto other = OSCAddressSpace::make();
    auto mine = Recorder::make(), theirs = Recorder::make();
    space->findNodeForAddress("/same", true)->addDelegate(mine);
    other->findNodeForAddress("/same", true)->addDelegate(theirs);
    space->dispatchMessage(floatMsg("/same", 1));
    other->dispatchMessage(floatMsg("/same", 1));
    other->dispatchMessage(floatMsg("/same", 1));
    EXPECT_EQ(mine->received, 1);
    EXPECT_EQ(theirs->received, 2);
}

// Threads keep dispatching to their own node of each round while another thread deletes or
// moves the round's nodes; once a thread has seen the edit, its dispatches must not reach the
// node at the old address.
TEST_F(OSCAddressSpaceTest, NoThreadHitsAnEditedAddressAfterTheEdit) {
    constexpr int kThreads = 4, kRounds = 60;
    std::vector<Ref<Recorder>> recs(kThreads);
    // One place for each sender and one for the test's own thread, which does the editing. Every
    // round has three waits on both sides; a different number on either side would leave the
    // threads out of step or hanging.
    std::barrier sync(kThreads + 1);
    std::atomic<int> stale{0}, lost{0};
    // A new root for each round, so path(3, 2) is /r3/2 and no address is reused from an earlier
    // round.
    auto path = [](int round, int t) { return "/r" + std::to_string(round) + "/" + std::to_string(t); };
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                sync.arrive_and_wait();                     // the round's nodes exist
                // After the third wait the editor may already be overwriting this slot while the
                // checks below still run. The local reference keeps this round's recorder.
                const Ref<Recorder> rec = recs[size_t(t)];  // replaced by the editor next round
                const int before = rec->received;
                for (int i = 0; i < 50; ++i) space->dispatchMessage(floatMsg(path(round, t), 1));
                // Nothing is edited between the first two waits, so all 50 messages must arrive.
                if (rec->received != before + 50) ++lost;
                sync.arrive_and_wait();  // the editor edits
                sync.arrive_and_wait();  // edited
                const int after = rec->received;
                for (int i = 0; i < 10; ++i) space->dispatchMessage(floatMsg(path(round, t), 1));
                // The edit is complete here, so none of the 10 messages to the old address may
                // reach the old recorder.
                if (rec->received != after) ++stale;
                // Odd rounds move the nodes instead of deleting them, so the same recorder must
                // get exactly one message at the new path, such as /moved/r1/0.
                if (round % 2) {
                    space->dispatchMessage(floatMsg("/moved" + path(round, t), 1));
                    if (rec->received != after + 1) ++lost;
                }
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int t = 0; t < kThreads; ++t) {
            // Written without a lock: the senders read the slots only between the first and second
            // wait, and the editor writes them before the first.
            recs[size_t(t)] = Recorder::make();
            space->findNodeForAddress(path(round, t), true)->addDelegate(recs[size_t(t)]);
        }
        sync.arrive_and_wait();
        // Waits until the senders have finished their first burst, so the edit does not overlap a
        // dispatch.
        sync.arrive_and_wait();
        const std::string root = "/r" + std::to_string(round);
        if (round % 2)
            ASSERT_TRUE(space->renameAddress(root, "/moved" + root));
        else
            ASSERT_TRUE(space->setNode(nullptr, root));
        // Releases the senders only once the edit is done, which is what makes any later hit at
        // the old address an error.
        sync.arrive_and_wait();
    }
    for (auto& s : senders) s.join();
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(lost, 0);
}

TEST_F(OSCAddressSpaceTest, PatternsFindEveryMatchingNode) {
    for (const char* p : {"/layer/1/opacity", "/layer/2/opacity", "/layer/2/speed", "/layer/10/opacity"})
        space->findNodeForAddress(p, true);
    // Splits the pattern into components before the search and keeps the result order, so the
    // comparisons below also check order and duplicates.
    auto names = [&](const std::string& pattern) {
        std::vector<std::string> out;
        for (const auto& n : space->findNodesMatchingAddressArray(osc::pathComponents(pattern)))
            out.push_back(n->fullName());
        return out;
    };
    // '?' stands for exactly one character, so layer 10 is left out.
    EXPECT_EQ(names("/layer/?/opacity"), (std::vector<std::string>{"/layer/1/opacity", "/layer/2/opacity"}));
    EXPECT_EQ(names("/layer/*/speed"), std::vector<std::string>{"/layer/2/speed"});
    // Braces list whole alternatives: 1 and 10 match, 2 does not.
    EXPECT_EQ(names("/layer/{1,10}/opacity"), (std::vector<std::string>{"/layer/1/opacity", "/layer/10/opacity"}));
    EXPECT_TRUE(names("/nothing/*").empty());
}

namespace {
// A delegate that unbinds itself in its teardown, as the node receivers do.
class SelfRemovingDelegate : public Object, public OSCNodeDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<SelfRemovingDelegate> make(const Ref<OSCNode>& node) { return makeObject<SelfRemovingDelegate>(node); }
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override {}
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    // The first check makes a repeated call harmless. Unbinding comes before the base teardown,
    // and if the node has already gone there is nothing to unbind from.
    void prepareToBeDeleted() override {
        if (objectDeleted()) return;
        if (auto n = node_.lock()) n->removeDelegate(this);
        Object::prepareToBeDeleted();
    }

protected:
    explicit SelfRemovingDelegate(const Ref<OSCNode>& node) : node_(node) {}

private:
    // Weak, so a delegate does not keep its node alive.
    WeakRef<OSCNode> node_;
};
}  // namespace

// An edit of the delegate list looks at every delegate. One dropped meanwhile on another thread
// (without unbinding first) is then held only by the edit, and its teardown edits the list too.
TEST_F(OSCAddressSpaceTest, DelegatesDroppedDuringAnEditAreReleasedAfterIt) {
    auto node = space->findNodeForAddress("/OSC/busy", true);
    auto steady = Recorder::make();
    // A deadlock would otherwise hang the whole run; the time limit turns it into a failure with
    // this message.
    testenv::finishWithin(std::chrono::seconds(60), "a delegate list edit released a delegate under its lock", [&] {
        std::atomic<bool> stop{false};
        std::thread editor([&] {
            // The flag is tested only between complete pairs, so steady is unbound again when the
            // loop ends.
            while (!stop.load()) {
                node->addDelegate(steady);
                node->removeDelegate(steady.get());
            }
        });
        // The temporary reference dies at the end of the statement. If the editor holds the
        // delegate at that moment, the last release and the teardown's call to removeDelegate
        // happen on the editor's thread.
        for (int i = 0; i < 100000; ++i) node->addDelegate(SelfRemovingDelegate::make(node));
        stop = true;
        editor.join();
    });
    // Every passing delegate must have left the list, whichever thread released it last.
    EXPECT_EQ(node->delegateCount(), 0u);
}
