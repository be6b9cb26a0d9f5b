#pragma once
// Cues, a cue-list stand-in and a node listener for the cue data-source tests.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/control/cues/CueValueDataSource.h"
#include "tests/app/control/senders/SenderTestSupport.h"

namespace cuetest {

struct FakeCue : CueValueProtocol {
    double start = 0;
    double number = 0;
    int32_t listIndex = -1;
    std::optional<OSCColor> colour;
    std::optional<std::string> text;
    int64_t kind = kCueTypeFloat;

    // Sets just the time and the number; the rest keeps its defaults, so the cue is of float type
    // with no colour, no text and list index -1.
    static FakeCue at(double start, double number) {
        FakeCue c;
        c.start = start;
        c.number = number;
        return c;
    }
    double startTime() const override { return start; }
    int32_t possibleValIndex() const override { return listIndex; }
    double doubleValue() const override { return number; }
    int32_t intValue() const override { return static_cast<int32_t>(number); }
    bool boolValue() const override { return number != 0; }
    std::optional<OSCColor> colorValue() const override { return colour; }
    std::optional<std::string> stringValue() const override { return text; }
    int64_t type() const override { return kind; }
};

class FakeCueList : public Object, public CueValueDataSourceDelegateProtocol {
public:
    static Ref<FakeCueList> make() { return makeObject<FakeCueList>(); }
    void cueValueDataSourceNameChangedFrom(const Ref<CueValueDataSource>&, const std::string& old) override {
        renamedFrom.push_back(old);
    }
    void cueValueDataSourcePossibleValsChangedFrom(const Ref<CueValueDataSource>&,
                                                   const std::vector<OSCValue>&) override {
        ++listChanges;
    }
    void cueValueDataSourceTypeChanged(const Ref<CueValueDataSource>&) override { ++typeChanges; }
    void cueValueDataSourceChanged(const Ref<CueValueDataSource>&, bool display) override {
        ++changes;
        if (display) ++displayChanges;
    }
    // Hands the wanted name back without looking for duplicates, so a rename shows exactly what
    // the data source asked for.
    std::string nextUniqueDataSourceNameForBaseString(const std::optional<std::string>& base, int64_t) override {
        return base ? *base : "Value 1";
    }
    std::vector<std::string> renamedFrom;
    std::atomic<int> listChanges{0}, typeChanges{0}, changes{0}, displayChanges{0};

protected:
    FakeCueList() = default;
    friend struct ::ObjectFactory;
};

// Records the messages dispatched to the nodes it listens to; counts overlapping deliveries.
class NodeListener : public Object, public OSCNodeDelegateProtocol {
public:
    static Ref<NodeListener> make() { return makeObject<NodeListener>(); }
    void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) override {
        // Counted before the lock is taken, because inside it deliveries would run one at a time.
        // Two overlapping calls get 1 and 2 here, and maxInside ends at 2.
        int inside = ++inside_;
        int seen = maxInside.load();
        while (inside > seen && !maxInside.compare_exchange_weak(seen, inside)) {}
        // A higher spin keeps the call open longer, so an overlap is likelier to show. It is a
        // plain int, to be set before messages arrive.
        for (int i = 0; i < spin; ++i) std::this_thread::yield();
        {
            std::lock_guard lk(lock);
            received.push_back({node->fullName(), msg});
        }
        --inside_;
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}

    std::vector<std::pair<std::string, Ref<OSCMessage>>> take() {
        std::lock_guard lk(lock);
        auto out = std::move(received);
        // A moved-from vector has unspecified contents, so it is emptied before the next delivery
        // appends to it.
        received.clear();
        return out;
    }

    std::mutex lock;
    std::vector<std::pair<std::string, Ref<OSCMessage>>> received;
    std::atomic<int> maxInside{0};
    int spin = 0;

private:
    std::atomic<int> inside_{0};

protected:
    NodeListener() = default;
    friend struct ::ObjectFactory;
};

// A fresh node of the main address space below "/Cues".
inline Ref<OSCNode> freshCueNode(const std::string& name) {
    // The function is inline, so the whole program shares one counter: "var" gives
    // /Cues/list1/var, then /Cues/list2/var, and tests do not meet each other's nodes.
    static std::atomic<int> n{0};
    return OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Cues/list" + std::to_string(++n) + "/" + name,
                                                                   true);
}

}  // namespace cuetest
