/*
 * Binds a receiver to one control node by its path and passes that node's messages to a delegate,
 * while optional echoes carry values back to the MIDI or OSC device behind the path. Setting a
 * path parses it into a source type, enabling looks up the node for it, and a receiver whose node
 * is missing waits until a node of that path is announced. Learning works through the same steps:
 * a detect notification supplies a node, whose path is set before the receiver is enabled. Two
 * process-wide indexes hold the live receivers weakly, one for broadcasts and one keyed by path.
 * Separate locks guard path, binding, node, echo port, last echo and detect tokens, and lookups,
 * echo sends and broadcasts are made with none of these locks taken by the function that makes
 * them.
 */
#include "app/control/receivers/KXNodeReceiver.h"

#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/control/receivers/NodeLinkDelegate.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Hook.h"
#include "platform/osc/OSCPath.h"

namespace {
// Compares without regard to case, byte by byte. The cast to unsigned char matters because
// std::tolower is undefined for negative values, which a plain char above 127 can be.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Tries every start position. The size test comes first and the loop adds rather than subtracts,
// so the unsigned sizes can't wrap. An empty needle matches any text.
bool icontains(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        if (iequals(hay.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

// The number of a path component: its digits when they form exactly one run, else nullopt.
std::optional<int64_t> componentNumber(std::string_view s) {
    // Still empty at the end when there was no digit at all. "ch. 3" gives 3 and "ctrl [12]" gives
    // 12, while "a1b2" and "pitch wheel" give nullopt.
    std::optional<int64_t> number;
    for (size_t i = 0; i < s.size();) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (number) return std::nullopt;  // a second run of digits
        int64_t v = 0;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            // Once v reaches 1000000000 further digits are read but dropped, so a long run can't
            // overflow. The result is then still far above the 16 and 127 that parseSrcString
            // accepts, so it is refused there.
            if (v < 1000000000) v = v * 10 + (s[i] - '0');
        }
        number = v;
    }
    return number;
}

// A MIDI data byte from a value: truncated toward zero, limited to 0..127 (NaN gives 0).
uint8_t midiByte(double v) {
    // Written as a negated test so that NaN, for which every comparison is false, ends here too.
    // Both limits are tested before the cast because converting a double outside the range of
    // uint8_t is undefined.
    if (!(v > 0)) return 0;
    if (v >= 127) return 127;
    return static_cast<uint8_t>(v);
}

// Indexed by detect kind in observeDetect, so the order here has to follow the values of the
// kDetect constants.
const char* const kDetectNames[] = {KXMIDIDetectNotification, KXOSCDetectNotification, KXKeyDetectNotification,
                                    KXButtonDetectNotification, KXDMXDetectedNotification};

// The live receivers by source path, so that announcing a node visits only the receivers of its
// path. An entry moves with every change of a receiver's path, made under the receiver's srcLock_
// (taken before this index's lock). Keys grow in the order receivers join, so a path's
// receivers are visited in the order of the registry.
class ReceiversByPath {
public:
    uint64_t add(const std::string& path, const Ref<KXNodeReceiver>& receiver) {
        std::lock_guard lk(lock_);
        // Incremented before use, so the first key is 1 and 0 stays free to mean "not in the
        // index" in pathIndexKey_.
        uint64_t key = ++lastKey_;
        byPath_[path].emplace(key, receiver);
        return key;
    }
    void remove(const std::string& path, uint64_t key) {
        std::lock_guard lk(lock_);
        take(path, key);
    }
    // Carries the map node itself across, so key and weak reference are unchanged and the receiver
    // keeps its place in the joining order under the new path. When nothing is found under the old
    // path, no entry is made for the new one.
    void move(const std::string& from, const std::string& to, uint64_t key) {
        std::lock_guard lk(lock_);
        if (auto entry = take(from, key)) byPath_[to].insert(std::move(entry));
    }
    // Those still alive, in the order they joined; released by the caller, after the lock.
    std::vector<Ref<KXNodeReceiver>> receiversOf(const std::string& path) {
        std::vector<Ref<KXNodeReceiver>> live;
        std::lock_guard lk(lock_);
        if (auto it = byPath_.find(path); it != byPath_.end())
            for (const auto& [key, weak] : it->second)
                if (Ref<KXNodeReceiver> r = weak.lock()) live.push_back(std::move(r));
        return live;
    }

private:
    using Entries = std::map<uint64_t, WeakRef<KXNodeReceiver>>;
    // Takes the entry out and hands it over; the result is empty when path or key is unknown. The
    // caller must hold lock_.
    Entries::node_type take(const std::string& path, uint64_t key) {
        auto it = byPath_.find(path);
        if (it == byPath_.end()) return {};
        auto entry = it->second.extract(key);
        // The extracted entry owns itself, so dropping the emptied map leaves it valid. Without
        // this step, each path once used would stay as a key.
        if (it->second.empty()) byPath_.erase(it);
        return entry;
    }
    std::mutex lock_;
    uint64_t lastKey_ = 0;
    std::unordered_map<std::string, Entries> byPath_;
};

// Never freed, like the registry: receivers may leave it while other statics go at exit.
ReceiversByPath& receiversByPath() {
    static auto* index = new ReceiversByPath;
    return *index;
}

// The class's observation of hardware-learn changes, for the life of the process.
NotificationToken& hardwareLearnObserver() {
    static NotificationToken token;
    return token;
}
}  // namespace

// Runs from initWithSrc, so the first receiver sets up the shared parts. The token sits in a
// static because the observation has to outlast the receiver that happened to start it.
void KXNodeReceiver::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        receiverRegistry();
        NodeLinkDelegate::installIfNeeded();
        hardwareLearnObserver() = NotificationCenter::defaultCenter().addObserver(
            kHardwareLearnFlagChangedNotification, nullptr,
            [](const Notification&) { broadcast(&KXNodeReceiver::hardwareLearnFlagChanged); });
    });
}

const Ref<MutNRLockArray<KXNodeReceiver>>& KXNodeReceiver::receiverRegistry() {
    static const auto* registry = weakregistry::make<KXNodeReceiver>();
    return *registry;
}

// Gives 0, 256 or 512 and never the same value twice in a row on one thread. From previous 0, a
// clear top bit of state leads to 1 and a pad of 256, a set one to 2 and a pad of 512. The shifts
// keep a nonzero state nonzero, so the seed must not be 0.
size_t KXNodeReceiver::nextPad() {
    // Per thread: the blocks a thread makes in a row are the ones that lie in a row.
    thread_local uint32_t state = 2463534242u;
    thread_local unsigned previous = 0;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    previous = (previous + 1 + (state >> 31)) % 3;  // one of the two others, at random
    return previous * 256;
}

// The pad is added behind the object, so the pointer is exactly what the global operator returned
// and the delete operators can pass it on without knowing the pad. The test before the addition
// keeps a huge size from wrapping round to a small block.
void* KXNodeReceiver::operator new(size_t size) {
    const size_t pad = nextPad();
    if (size > SIZE_MAX - pad) throw std::bad_alloc();
    return ::operator new(size + pad);
}

void* KXNodeReceiver::operator new(size_t size, std::align_val_t align) {
    const size_t pad = nextPad();
    if (size > SIZE_MAX - pad) throw std::bad_alloc();
    return ::operator new(size + pad, align);
}

void KXNodeReceiver::operator delete(void* p) noexcept { ::operator delete(p); }

void KXNodeReceiver::operator delete(void* p, std::align_val_t align) noexcept { ::operator delete(p, align); }

Ref<KXNodeReceiver> KXNodeReceiver::createWithSrc(const std::string& src, bool enabled) {
    return makeReceiver<KXNodeReceiver>(src, enabled);
}

// Must run on a receiver already held by a shared reference, not from a constructor: enabling may
// call shared_from_this, and selfRef is needed for the registry. Until pathIndexKey_ is set at the
// end, path changes leave the path index alone.
void KXNodeReceiver::initWithSrc(const std::string& src, bool enabled) {
    classInit();
    if (!src.empty()) {
        std::string path = osc::stringBySanitizingForOSCPath(src);
        if (!path.empty()) {
            std::lock_guard lk(srcLock_);
            storeSrcStringLocked(path);
        }
        parseSrcString();
    }
    setEnabled(enabled);
    Ref<KXNodeReceiver> self = selfRef<KXNodeReceiver>();
    receiverRegistry()->lockAddObject(self);
    // Reading the path and joining the index happen under one hold of srcLock_. A path change in
    // between would otherwise file the receiver under a path it no longer has.
    std::lock_guard lk(srcLock_);
    pathIndexKey_ = receiversByPath().add(srcString_, self);
}

std::string KXNodeReceiver::description() const {
    std::string src = srcString();
    return "<" + className() + ":" + std::to_string(enabled()) + ":" + std::to_string(wantsToBeEnabled()) + ":" +
           (src.empty() ? "(null)" : src) + ">";
}

// The base call comes last because setEnabled does nothing once objectDeleted() is true, and the
// node would then stay bound. Clearing the delegate first means that the setEnabled(false) here
// does not report to it.
void KXNodeReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (auto* slot = inspectorSlot(); slot && inspected()) slot->uninspectThisObject(this);
    {
        std::lock_guard lk(delegateLock_);
        delegate_.reset();
    }
    delegateChanged();
    setEnabled(false);
    stopAllDetects();
    // At the quit the registry's weak holder empties with the receiver.
    if (!basics::FinalTeardown::underway()) weakregistry::leave(receiverRegistry(), this);
    {
        std::lock_guard lk(srcLock_);
        if (pathIndexKey_) receiversByPath().remove(srcString_, pathIndexKey_);
        // With the key at 0, a path stored after this point no longer touches the index.
        pathIndexKey_ = 0;
    }
    Object::prepareToBeDeleted();
}

// ---- snapshots

Value KXNodeReceiver::createSnapshot() {
    Value snap = Value::dictionary();
    if (std::string src = srcString(); !src.empty()) snap.set("src", std::move(src));
    if (wantsToBeEnabled()) snap.set("wantsEnbl", true);
    if (echoAllowed() && echoEnabled()) snap.set("echo", true);
    if (std::string name = echoOutPortName(); !name.empty()) snap.set("echNm2", std::move(name));
    return snap;
}

// The order matters. The path goes first because a change of source type clears the echo port
// name, and the echo switch goes last so that the name is in place when the port is looked up. A
// snapshot without "src" keeps the present path, while one without "wantsEnbl" or "echo" switches
// these off.
void KXNodeReceiver::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (!snap.isDictionary()) return;
    // While this is set, node messages and changes of binding, name or node are not reported to
    // the delegate. It is lifted again at the end whatever the value of output.
    skipAllOutput_.store(!output, std::memory_order_release);
    if (snap["src"].isString()) setSrcString(snap["src"].asString());
    setEnabled(snap["wantsEnbl"].toBool(false));
    // "echNm2" holds a full name and is used as it is. The fallback "echNm" is resolved to a
    // destination first and is ignored if none is found.
    if (snap["echNm2"].isString()) {
        setEchoOutPortName(snap["echNm2"].asString());
    } else if (snap["echNm"].isString()) {
        auto outputs = EchoOutputs::shared();
        if (auto dest = outputs ? outputs->findDestNodeNamed(snap["echNm"].asString()) : nullptr)
            setEchoOutPortName(dest->fullName());
    }
    setEchoEnabled(snap["echo"].toBool(false));
    skipAllOutput_.store(false, std::memory_order_release);
}

// ---- the source path

std::string KXNodeReceiver::srcString() const {
    std::lock_guard lk(srcLock_);
    return srcString_;
}

std::string KXNodeReceiver::oscSrcString() const {
    std::lock_guard lk(srcLock_);
    return oscSrcString_;
}

// Ignores an empty path, one the delegate refuses and one that is empty after sanitizing. A bound
// receiver is disabled around the change, which lets go of the old node and then looks up the new
// one. A receiver that is only waiting is not enabled here; it goes on waiting under the new path.
void KXNodeReceiver::setSrcString(const std::string& src) {
    if (objectDeleted() || src.empty() || !delegateAcceptsPath(src)) return;
    std::string path = osc::stringBySanitizingForOSCPath(src);
    if (path.empty()) return;
    // Setting a path ends learning, except during hardware learn, where the receiver goes on
    // listening.
    if (!hardwarelearn::hardwareLearnFlag()) stopAllDetects();
    bool wasEnabled = enabled();
    if (wasEnabled) setEnabled(false);
    {
        std::lock_guard lk(srcLock_);
        // Until parseSrcString has run, the OSC address reads as empty rather than as that of the
        // old path.
        oscSrcString_.clear();
        storeSrcStringLocked(path);
    }
    parseSrcString();
    if (wasEnabled) setEnabled(true);
    settingsChanged();
}

// The caller must hold srcLock_. The index is moved before the assignment because srcString_ is
// still needed as the old path.
void KXNodeReceiver::storeSrcStringLocked(std::string path) {
    if (path == srcString_) return;
    if (pathIndexKey_) receiversByPath().move(srcString_, path, pathIndexKey_);
    srcString_ = std::move(path);
}

// Derives type, MIDI fields and OSC address from the path and brings recognized MIDI paths into
// one spelling. For "/midi/3/CTRL 7" the channel is stored as 2, counted from 0, the number is 7,
// and the path becomes "/MIDI/ch. 3/ctrl [7]". A path of no known kind is a data source.
void KXNodeReceiver::parseSrcString() {
    if (objectDeleted()) return;
    int64_t oldType = srcType();
    int64_t type = kNodeReceiverSrcDataSource;
    int32_t midiType = 0, channel = 0, number = 0;
    std::string src = srcString();
    if (src.empty()) {
        srcType_ = type;
        midiSrcType_ = midiChannel_ = midiSrcNum_ = 0;
        return;
    }
    std::string rewritten;
    auto names = osc::pathComponents(src);
    std::string_view kind = names.empty() ? std::string_view() : names[0];
    if (iequals(kind, "MIDI") && names.size() >= 3) {
        std::string_view chPart = names[1], msgPart = names[2];
        auto ch = componentNumber(chPart);
        // A channel outside 1 to 16 leaves the path a data source, unless the message part names
        // MTC, which needs no channel.
        if (ch && *ch >= 1 && *ch <= 16) {
            type = kNodeReceiverSrcMIDI;
            channel = static_cast<int32_t>(*ch - 1);
            auto n = componentNumber(msgPart);
            // Controllers and notes need one number from 0 to 127. For "ctrl [200]" this is false,
            // so the branch is passed over; the type stays MIDI, with no message type and the path
            // unchanged.
            bool numbered = n && *n >= 0 && *n <= 127;
            char buf[64];
            if (icontains(msgPart, "ctrl") && numbered) {
                midiType = kMIDISrcController;
                number = static_cast<int32_t>(*n);
                std::snprintf(buf, sizeof buf, "/%s/ch. %d/ctrl [%d]", "MIDI", channel + 1, number);
                rewritten = buf;
            } else if (icontains(msgPart, "note") && numbered) {
                midiType = kMIDISrcNote;
                number = static_cast<int32_t>(*n);
                std::snprintf(buf, sizeof buf, "/%s/ch. %d/note [%d]", "MIDI", channel + 1, number);
                rewritten = buf;
            } else if (icontains(msgPart, "pitch")) {
                midiType = kMIDISrcPitchWheel;
                std::snprintf(buf, sizeof buf, "/%s/ch. %d/pitch wheel", "MIDI", channel + 1);
                rewritten = buf;
            } else if (icontains(msgPart, "MTC")) {
                midiType = kMIDISrcMTC;
            }
        } else if (icontains(msgPart, "MTC")) {
            type = kNodeReceiverSrcMIDI;
            midiType = kMIDISrcMTC;
        }
    } else if (iequals(kind, "OSC")) {
        type = kNodeReceiverSrcOSC;
    } else if (iequals(kind, "Key")) {
        type = kNodeReceiverSrcKey;
    } else if (iequals(kind, "DMX")) {
        type = kNodeReceiverSrcDMX;
    }
    {
        std::lock_guard lk(srcLock_);
        if (!rewritten.empty()) storeSrcStringLocked(rewritten);
        // Cuts the four characters of "/OSC", so "/OSC/fader/1" gives the address "/fader/1" used
        // for echoes.
        oscSrcString_ = type == kNodeReceiverSrcOSC ? srcString_.substr(4) : std::string();
    }
    midiSrcType_ = midiType;
    midiChannel_ = channel;
    midiSrcNum_ = number;
    srcType_ = type;

    // An echo port belongs to one kind of source, so a new type drops both port and name. A
    // default name is then sought from the last message of the bound node, if there is one.
    if (type != oldType) {
        {
            std::lock_guard lk(echoPortLock_);
            echoOutPort_.reset();
            echoOutPortName_.clear();
        }
        refreshEchoOutPortName();
    }
    // Keeps the last echo only if it is of the kind the new type sends. Otherwise a later resend
    // would offer an OSC echo to a MIDI destination or the reverse.
    if (type == kNodeReceiverSrcOSC || type == kNodeReceiverSrcMIDI) {
        std::lock_guard lk(echoMsgLock_);
        bool keep = type == kNodeReceiverSrcOSC ? std::holds_alternative<OSCEcho>(echoMsg_)
                                                : std::holds_alternative<MIDIEchoMessage>(echoMsg_);
        if (!keep) echoMsg_ = std::monostate{};
    }
}

// ---- binding

void KXNodeReceiver::setEnabled(bool flag) {
    if (objectDeleted() || flag == enabled()) return;
    std::string src = srcString();
    if (src.empty()) return;
    if (flag) {
        // Looked up before the binding lock: creating the node announces it, and that may
        // come back here through checkForBrokenLinkToNode.
        Ref<OSCNode> node = srcType() == kNodeReceiverSrcDataSource ? addressSpace_->findNodeForAddress(src)
                                                                    : addressSpace_->findNodeForAddress(src, true);
        std::lock_guard lk(configLock_);
        // Tested again under the lock, since the announcement or another thread may have bound the
        // receiver during the lookup.
        if (enabled()) return;
        wantsToBeEnabled_ = true;
        setSrcNode(node);
        enabled_ = node != nullptr;
    } else {
        std::lock_guard lk(configLock_);
        if (!enabled()) return;
        enabled_ = false;
        // Switching off also gives up the wait for a node, unlike nodeDeleted, which keeps it.
        wantsToBeEnabled_ = false;
        setSrcNode(nullptr);
    }
    if (delegate()) enableFlagChanged();
    // Reported only if the asked state was reached; an enable that found no node ends with
    // enabled() false and skips this.
    if (enabled() == flag) settingsChanged();
}

void KXNodeReceiver::enableFlagChanged() {
    if (skipAllOutput()) return;
    if (auto d = delegateAs<KXNodeReceiverDelegateProtocol>()) d->receiverEnableFlagChanged(srcNode());
}

Ref<OSCNode> KXNodeReceiver::srcNode() const {
    std::lock_guard lk(nodeLock_);
    return srcNode_.lock();
}

// Swaps the bound node and moves this receiver's place as delegate from the old node to the new
// one. Setting the node already held returns early, so it isn't added twice.
void KXNodeReceiver::setSrcNode(const Ref<OSCNode>& node) {
    // The node calls run outside nodeLock_, and the previous node is released after both locks:
    // as its last reference it runs the node's teardown, which calls this receiver back.
    Ref<OSCNode> old;
    // Held through both delegate calls, so that swaps from two threads can't interleave their
    // remove and add. The order of locks is configLock_, where taken, then this one, then
    // nodeLock_.
    std::lock_guard edit(nodeEditLock_);
    {
        std::lock_guard lk(nodeLock_);
        old = srcNode_.lock();
        if (old == node) {
            // Both are null here, but srcNode_ may still refer weakly to a node that has gone;
            // this clears it.
            if (!node) srcNode_.reset();
            return;
        }
        srcNode_ = node;
    }
    if (old) old->removeDelegate(this);
    if (node) node->addDelegate(std::static_pointer_cast<KXNodeReceiver>(shared_from_this()));
}

void KXNodeReceiver::checkForBrokenLinkToNode(const Ref<OSCNode>& node) {
    if (node) checkForBrokenLinkToNodeAt(node, node->fullName());
}

// Binds a waiting receiver when a node of its path appears. The path is compared again because it
// may have changed since the caller looked it up in the index.
void KXNodeReceiver::checkForBrokenLinkToNodeAt(const Ref<OSCNode>& node, const std::string& path) {
    if (objectDeleted() || !wantsToBeEnabled() || srcString() != path) return;
    if (enabled()) {
        // A bound node that has gone away reads as not bound.
        std::lock_guard lk(configLock_);
        Ref<OSCNode> held = srcNode();
        if (held && !held->objectDeleted()) return;
        // Needed before the call below, since setEnabled(true) returns at once while enabled() is
        // true. That call is made outside this lock because it takes configLock_ itself.
        enabled_ = false;
    }
    setEnabled(true);
}

// Hands the node's last message to the delegate again as if it had just arrived; without a bound
// node or a message nothing happens.
void KXNodeReceiver::bang() {
    Ref<OSCNode> node = srcNode();
    if (!enabled() || !node) return;
    if (Ref<OSCMessage> msg = node->lastReceivedMessage()) nodeReceivedOSCMessage(node, msg);
}

// Disabling comes before the path change, so setSrcString finds the receiver off and does not bind
// it again.
void KXNodeReceiver::resetToDefault() {
    stopAllDetects();
    setEnabled(false);
    setEchoEnabled(false);
    setSrcString(kNoSrcChosen);
}

bool KXNodeReceiver::defaultState() const {
    if (enabled() || echoEnabled()) return false;
    std::string src = srcString();
    return src.empty() || src == kNoSrcChosen || src.find("No Source Chosen") != std::string::npos ||
           src.find("No Trigger Src") != std::string::npos;
}

// ---- node delegate

void KXNodeReceiver::nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) {
    if (objectDeleted() || !msg || skipAllOutput()) return;
    if (auto d = delegateAs<KXNodeReceiverDelegateProtocol>()) d->receivedOSCMessage(msg, this);
}

// Lets the path follow the node, which also moves the receiver in the path index. The name is
// taken from the node actually held, so a null node leaves the path empty, and the delegate is
// then not told.
void KXNodeReceiver::nodeNameChanged(const Ref<OSCNode>& node) {
    if (objectDeleted()) return;
    setSrcNode(node);
    Ref<OSCNode> held = srcNode();
    {
        std::lock_guard lk(srcLock_);
        storeSrcStringLocked(held ? held->fullName() : std::string());
    }
    if (skipAllOutput() || !node) return;
    if (auto d = delegateAs<KXNodeReceiverCommonDelegate>()) d->nodeReceiverNodeNameChanged(this, node);
}

void KXNodeReceiver::nodeDeleted(const Ref<OSCNode>& node) {
    if (objectDeleted()) return;
    {
        std::lock_guard lk(configLock_);
        // Ignores the end of a node that this receiver no longer holds.
        if (!node || srcNode() != node) return;
        // Read before enabled_ is cleared: a receiver that was bound now waits, with its path
        // kept, and binds again when a node of that path is announced.
        wantsToBeEnabled_ = enabled();
        enabled_ = false;
        setSrcNode(nullptr);
    }
    if (skipAllOutput()) return;
    if (auto d = delegateAs<KXNodeReceiverCommonDelegate>()) d->nodeReceiverNodeDeleted(this, node);
}

// The index counts only for an OSC message with two or more values; otherwise it is ignored and
// the message's single value is used.
const OSCValue* KXNodeReceiver::pickValue(const OSCMessage& msg, long index) const {
    if (srcType() == kNodeReceiverSrcOSC && msg.valueCount() >= 2) return msg.valueAtIndex(index);
    return msg.value();
}

// ---- echo

bool KXNodeReceiver::echoCapable() const {
    int64_t type = srcType();
    return !objectDeleted() && (type == kNodeReceiverSrcMIDI || type == kNodeReceiverSrcOSC);
}

std::string KXNodeReceiver::echoOutPortName() const {
    std::lock_guard lk(echoPortLock_);
    return echoOutPortName_;
}

bool KXNodeReceiver::hasEchoOutPort() const {
    std::lock_guard lk(echoPortLock_);
    return !echoOutPort_.expired();
}

// Drops the port but keeps its name, so that refreshEchoOutPort can find it again after a change
// of outputs.
void KXNodeReceiver::forgetEchoOutPort() {
    std::lock_guard lk(echoPortLock_);
    echoOutPort_.reset();
}

// Derives the echo target from the sender of the message: its info text for MIDI, its address and
// port for OSC. Other source types, a null message or missing outputs give an empty name.
std::string KXNodeReceiver::defaultEchoNameForMessage(const Ref<OSCMessage>& msg) const {
    auto outputs = EchoOutputs::shared();
    if (!msg || !outputs) return {};
    switch (srcType()) {
        case kNodeReceiverSrcMIDI: return outputs->defaultEchoDestNameForSrcNamed(msg->msgInfo());
        case kNodeReceiverSrcOSC: return outputs->defaultEchoLabelForRawAddress(msg->txAddress(), msg->txPort());
        default: return {};
    }
}

std::string KXNodeReceiver::defaultEchoNameForLastMessage() const {
    Ref<OSCNode> node = srcNode();
    return defaultEchoNameForMessage(node ? node->lastReceivedMessage() : nullptr);
}

void KXNodeReceiver::refreshEchoOutPortName() {
    if (objectDeleted() || !echoAllowed()) return;
    std::string name = defaultEchoNameForLastMessage();
    if (!name.empty()) setEchoOutPortName(name);
}

void KXNodeReceiver::setEchoAllowed(bool flag) {
    if (echoAllowed_.exchange(flag) != flag) settingsChanged();
}

// A new name makes the old port invalid. The lookup follows only while echo is on, and it also
// runs for an unchanged name whose port is missing.
void KXNodeReceiver::setEchoOutPortName(const std::string& name) {
    if (objectDeleted() || !echoAllowed()) return;
    bool changed = false;
    {
        std::lock_guard lk(echoPortLock_);
        if (name != echoOutPortName_) {
            echoOutPort_.reset();
            echoOutPortName_ = name;
            changed = true;
        }
    }
    // Done after the lock is released, because the lookup takes echoPortLock_ itself.
    if (echoEnabled() && !hasEchoOutPort() && !name.empty()) refreshEchoOutPort();
    if (changed) settingsChanged();
}

void KXNodeReceiver::setEchoEnabled(bool flag) {
    if (!objectDeleted() && echoAllowed()) {
        // Set before the lookups, since the calls below test echoEnabled() before they find a port
        // or resend.
        bool was = echoEnabled_.exchange(flag);
        if (flag && !hasEchoOutPort()) {
            // Choosing a default name can already find the port and resend the last echo. If the
            // refresh on the next line then finds that same port, it sends nothing a second time.
            if (echoOutPortName().empty()) refreshEchoOutPortName();
            if (!echoOutPortName().empty()) refreshEchoOutPort();
        }
        if (was != flag) settingsChanged();
    }
    // Reached even when echo isn't allowed and the switch did not change.
    echoSwitchSet();
}

// Finds the port by its name, an output label for OSC and a destination's full name for MIDI. Any
// other type, or a name not found, leaves the receiver without a port.
void KXNodeReceiver::refreshEchoOutPort() {
    if (objectDeleted() || !echoAllowed()) return;
    std::string name = echoOutPortName();
    if (name.empty()) return;
    Ref<Object> old;
    {
        std::lock_guard lk(echoPortLock_);
        old = echoOutPort_.lock();
        echoOutPort_.reset();
    }
    Ref<Object> port;
    if (auto outputs = EchoOutputs::shared()) {
        if (srcType() == kNodeReceiverSrcOSC) port = outputs->findOutputWithLabel(name);
        if (srcType() == kNodeReceiverSrcMIDI) port = outputs->findDestNodeWithFullName(name);
    }
    {
        std::lock_guard lk(echoPortLock_);
        echoOutPort_ = port;
    }
    // Only a port that differs from the previous one gets the last echo. After forgetEchoOutPort
    // the previous one is null, so a port found again receives it and shows the current value.
    if (port && port != old) resendLastEchoMsg();
}

KXNodeReceiver::EchoMessage KXNodeReceiver::echoMsg() const {
    StoredEcho echo;
    {
        std::lock_guard lk(echoMsgLock_);
        echo = echoMsg_;
    }
    return messageFor(echo);
}

// An OSC echo is stored as address and value, and a new message is made from it for each call, so
// callers don't share one. An address that yields no message gives the empty alternative.
KXNodeReceiver::EchoMessage KXNodeReceiver::messageFor(const StoredEcho& echo) {
    if (const auto* midi = std::get_if<MIDIEchoMessage>(&echo)) return *midi;
    const auto* osc = std::get_if<OSCEcho>(&echo);
    if (!osc) return std::monostate{};
    Ref<OSCMessage> m = OSCMessage::createWithAddress(osc->address);
    if (!m) return std::monostate{};
    m->addValue(osc->value);
    return m;
}

KXNodeReceiver::StoredEcho KXNodeReceiver::buildMIDIEcho(uint8_t status, int64_t value) const {
    MIDIEchoMessage m;
    m.status = status;
    // Status and channel travel in separate fields; the status holds no channel bits. The data
    // bytes are limited by midiByte, so a value of 300 is sent as 127.
    m.channel = static_cast<uint8_t>(midiChannel() & 0x0F);
    m.data1 = midiByte(midiSrcNum());
    m.data2 = midiByte(static_cast<double>(value));
    return m;
}

Ref<Object> KXNodeReceiver::echoPortIfSending(const StoredEcho& echo) const {
    if (std::holds_alternative<std::monostate>(echo) || !enabled() || !echoEnabled()) return nullptr;
    std::lock_guard lk(echoPortLock_);
    return echoOutPort_.lock();
}

// The echo is kept even when it can't be sent, so that it can go out once a port is found. The
// message is made before the echo is moved into the store, and the sending happens after the lock.
void KXNodeReceiver::storeAndSendEcho(StoredEcho echo) {
    const Ref<Object> port = echoPortIfSending(echo);
    const EchoMessage msg = port ? messageFor(echo) : EchoMessage{};
    {
        std::lock_guard lk(echoMsgLock_);
        echoMsg_ = std::move(echo);
    }
    if (port) deliverEcho(port, msg);
}

void KXNodeReceiver::sendEcho(const StoredEcho& echo) {
    if (const Ref<Object> port = echoPortIfSending(echo)) deliverEcho(port, messageFor(echo));
}

// The message's kind decides which port type is tried. A port of the other kind fails the cast,
// and nothing is sent.
void KXNodeReceiver::deliverEcho(const Ref<Object>& port, const EchoMessage& msg) {
    if (auto* osc = std::get_if<Ref<OSCMessage>>(&msg)) {
        if (auto out = std::dynamic_pointer_cast<OSCOutPort>(port)) out->sendThisMessage(*osc);
    } else if (auto* midi = std::get_if<MIDIEchoMessage>(&msg)) {
        if (auto dest = std::dynamic_pointer_cast<MIDIEchoDestination>(port)) dest->sendMsg(*midi);
    }
}

KXNodeReceiver::StoredEcho KXNodeReceiver::buildOSCEcho(const OSCValue& value) const {
    return OSCEcho{oscSrcString(), value};
}

// An OSC source gets value as a float, a controller gets controllerValue, and a note only tells on
// from off: note-on (144) at 127 above zero, otherwise note-off (128). Other MIDI message types
// store an empty echo, which clears the last one and sends nothing.
void KXNodeReceiver::echoNumber(double value, double controllerValue) {
    if (objectDeleted() || !echoAllowed()) return;
    if (srcType() == kNodeReceiverSrcOSC) {
        storeAndSendEcho(buildOSCEcho(OSCValue::createWithFloat(static_cast<float>(value))));
    } else if (srcType() == kNodeReceiverSrcMIDI) {
        switch (midiSrcType()) {
            // Limited here while still a double, because buildMIDIEcho takes an integer and
            // converting NaN or a huge value to one is undefined.
            case kMIDISrcController: storeAndSendEcho(buildMIDIEcho(176, midiByte(controllerValue))); break;
            case kMIDISrcNote: storeAndSendEcho(value > 0 ? buildMIDIEcho(144, 127) : buildMIDIEcho(128, 0)); break;
            default: storeAndSendEcho(std::monostate{});
        }
    }
}

// For 0.5, OSC gets 0.5 and a controller gets 63, cut down from 63.5.
void KXNodeReceiver::echoNormalizedDouble(double value) { echoNumber(value, value * 127.0); }

void KXNodeReceiver::echoNonNormalizedDouble(double value) { echoNumber(value, value); }

void KXNodeReceiver::echoBoolValMIDINoteOffMIDINoteOn(bool value, int32_t offVelocity, int32_t onVelocity) {
    if (objectDeleted() || !echoAllowed()) return;
    if (srcType() == kNodeReceiverSrcOSC) {
        storeAndSendEcho(buildOSCEcho(OSCValue::createWithBool(value)));
    } else if (srcType() == kNodeReceiverSrcMIDI) {
        int32_t velocity = value ? onVelocity : offVelocity;
        switch (midiSrcType()) {
            case kMIDISrcController: storeAndSendEcho(buildMIDIEcho(176, velocity)); break;
            // Off is sent as a note-on with offVelocity; with velocity 0, MIDI treats that as a
            // note-off.
            case kMIDISrcNote: storeAndSendEcho(buildMIDIEcho(144, velocity)); break;
            default: storeAndSendEcho(std::monostate{});
        }
    }
}

// Text has no MIDI form here, so for any source other than OSC the call leaves the last echo as it
// was.
void KXNodeReceiver::echoStringVal(const std::string& value) {
    if (objectDeleted() || !echoAllowed() || srcType() != kNodeReceiverSrcOSC) return;
    storeAndSendEcho(buildOSCEcho(OSCValue::createWithString(value)));
}

void KXNodeReceiver::echoColorVals(double red, double green, double blue, double alpha) {
    if (objectDeleted() || !echoAllowed() || srcType() != kNodeReceiverSrcOSC) return;
    storeAndSendEcho(buildOSCEcho(OSCValue::createWithColor(OSCColor{red, green, blue, alpha})));
}

void KXNodeReceiver::resendLastEchoMsg() {
    if (objectDeleted() || !enabled() || !echoAllowed() || !echoEnabled()) return;
    StoredEcho echo;
    {
        std::lock_guard lk(echoMsgLock_);
        echo = echoMsg_;
    }
    sendEcho(echo);
}

// ---- learning

void KXNodeReceiver::observeDetect(int kind) {
    // The handler holds the receiver weakly, so waiting for a detection doesn't keep it alive.
    WeakRef<KXNodeReceiver> weak = selfRef<KXNodeReceiver>();
    auto handler = [weak, kind](const Notification& note) {
        Ref<KXNodeReceiver> self = weak.lock();
        if (!self) return;
        switch (kind) {
            case kDetectMIDI: self->midiDetectNotification(note); break;
            case kDetectOSC: self->oscDetectNotification(note); break;
            case kDetectKey: self->keyDetectNotification(note); break;
            case kDetectButton: self->buttonDetectNotification(note); break;
            default: self->dmxDetectNotification(note); break;
        }
    };
    auto token = NotificationCenter::defaultCenter().addObserver(kDetectNames[kind], nullptr, handler);
    std::lock_guard lk(detectLock_);
    detectTokens_[kind] = token;
}

// True while this receiver is learning on its own, not as part of hardware learn.
bool KXNodeReceiver::detectWaiting() const { return detectFlag() && !hardwarelearn::hardwareLearnFlag(); }

void KXNodeReceiver::detectChanged() {
    refreshInspector();
    // Not from the factory's deleter, where no reference is left to post with.
    if (Ref<Object> self = weak_from_this().lock(); self && !objectDeleted())
        NotificationCenter::defaultCenter().post(kReceiverDetectChangedNotification, self);
}

void KXNodeReceiver::startAllDetects() {
    if (objectDeleted()) return;
    stopAllDetects();
    detectState_ = 0;
    // Set before the observers are added, because learnFromNotification ignores whatever arrives
    // while this is false. State 0 stands for all kinds, 1 to 5 for a single one.
    detectFlag_ = true;
    for (int kind = 0; kind < kDetectKinds; ++kind) observeDetect(kind);
    detectChanged();
}

void KXNodeReceiver::beginDetect(int state, int kind) {
    if (objectDeleted()) return;
    stopAllDetects();
    detectState_ = state;
    detectFlag_ = true;
    observeDetect(kind);
    detectChanged();
}

void KXNodeReceiver::startMIDIDetect() { beginDetect(1, kDetectMIDI); }
void KXNodeReceiver::startOSCDetect() { beginDetect(2, kDetectOSC); }
void KXNodeReceiver::startKeyDetect() { beginDetect(3, kDetectKey); }
void KXNodeReceiver::startButtonDetect() { beginDetect(4, kDetectButton); }

void KXNodeReceiver::startDMXDetect() {
    // Tested here as well as in beginDetect, whose early return would not keep the hook below from
    // running. The hook comes after the observer is in place, so a detection it brings about is
    // not missed.
    if (objectDeleted()) return;
    beginDetect(5, kDetectDMX);
    dmxDetectStarter();
}

Hook<void()> KXNodeReceiver::dmxDetectStarter("KXNodeReceiver::dmxDetectStarter");

void KXNodeReceiver::startDetect(ReceiverDetectKind kind) {
    switch (kind) {
        case ReceiverDetectKind::All: startAllDetects(); break;
        case ReceiverDetectKind::MIDI: startMIDIDetect(); break;
        case ReceiverDetectKind::OSC: startOSCDetect(); break;
        case ReceiverDetectKind::DMX: startDMXDetect(); break;
        case ReceiverDetectKind::Key: startKeyDetect(); break;
        case ReceiverDetectKind::Button: startButtonDetect(); break;
    }
}

// Moves the tokens out under the lock and drops them at the end of the function. A second call
// finds detectFlag() false and returns without posting another change.
void KXNodeReceiver::stopAllDetects() {
    if (!detectFlag()) return;
    NotificationToken tokens[kDetectKinds];
    {
        std::lock_guard lk(detectLock_);
        for (int kind = 0; kind < kDetectKinds; ++kind) tokens[kind] = std::move(detectTokens_[kind]);
    }
    detectFlag_ = false;
    detectChanged();
    // The tokens go here, outside the lock: dropping one waits for its handler on another thread.
}

// Outside hardware learn the first detection ends the learning, and notices that follow find
// detectFlag() false. During hardware learn the receiver keeps listening, so each further control
// replaces the one before.
void KXNodeReceiver::learnFromNotification(const Notification& note, int which) {
    if (objectDeleted() || !detectFlag()) return;
    Ref<OSCNode> node = controlnotes::detectedNode(note);
    if (!node) return;
    if (!hardwarelearn::hardwareLearnFlag()) stopAllDetects();
    setSrcString(node->fullName());
    if (which == kDetectMIDI || which == kDetectOSC) {
        // Taken from the detected node's message, since this receiver may not be bound to that
        // node until it is enabled below. It has to follow setSrcString, which clears the echo
        // name when the source type changes.
        std::string name = defaultEchoNameForMessage(node->lastReceivedMessage());
        if (!name.empty()) setEchoOutPortName(name);
    }
    setEnabled(true);
}

void KXNodeReceiver::midiDetectNotification(const Notification& note) { learnFromNotification(note, kDetectMIDI); }
void KXNodeReceiver::oscDetectNotification(const Notification& note) { learnFromNotification(note, kDetectOSC); }
void KXNodeReceiver::keyDetectNotification(const Notification& note) { learnFromNotification(note, kDetectKey); }
void KXNodeReceiver::buttonDetectNotification(const Notification& note) { learnFromNotification(note, kDetectButton); }
void KXNodeReceiver::dmxDetectNotification(const Notification& note) { learnFromNotification(note, kDetectDMX); }

void KXNodeReceiver::hardwareLearnFlagChanged() {
    if (inspected() && !detectFlag()) startAllDetects();
    // Has the last word: with hardware learn off, the receiver ends with its detects stopped,
    // including one started on its own.
    if (!hardwarelearn::hardwareLearnFlag()) stopAllDetects();
}

void KXNodeReceiver::setInspected(bool flag) {
    if (objectDeleted()) return;
    inspected_ = flag;
    if (flag && hardwarelearn::hardwareLearnFlag()) startAllDetects();
    if (!flag) stopAllDetects();
}

void KXNodeReceiver::refreshInspector() const {
    if (auto* slot = inspectorSlot(); slot && inspected()) slot->setNeedsRefresh();
}

// ---- output changes

void KXNodeReceiver::midiSetupAboutToChangeNotification() {
    if (srcType() == kNodeReceiverSrcMIDI) forgetEchoOutPort();
}
void KXNodeReceiver::midiSetupChangedNotification() {
    if (srcType() == kNodeReceiverSrcMIDI) refreshEchoOutPort();
}
void KXNodeReceiver::oscOutputsAboutToChangeNotification() {
    if (srcType() == kNodeReceiverSrcOSC) forgetEchoOutPort();
}
void KXNodeReceiver::oscOutputsChangedNotification() {
    if (srcType() == kNodeReceiverSrcOSC) refreshEchoOutPort();
}

// ---- delegate and description

void KXNodeReceiver::setDelegate(const Ref<Object>& delegate) {
    {
        std::lock_guard lk(delegateLock_);
        delegate_ = delegate;
    }
    delegateChanged();
}

Ref<Object> KXNodeReceiver::delegate() const {
    std::lock_guard lk(delegateLock_);
    return delegate_.lock();
}

void KXNodeReceiver::setReceiverDescription(const std::string& text) {
    std::lock_guard lk(receiverDescriptionLock_);
    receiverDescription_ = text;
}

std::string KXNodeReceiver::receiverDescription() const {
    std::lock_guard lk(receiverDescriptionLock_);
    return receiverDescription_;
}

// ---- class broadcasts: members are copied under the registry lock and called after it,
// so a receiver may create or delete receivers from inside a call.

void KXNodeReceiver::broadcast(void (KXNodeReceiver::*op)()) {
    for (const auto& r : receiverRegistry()->lockCreateArrayCopyFromObjects())
        if (!r->objectDeleted()) ((*r).*op)();
}

void KXNodeReceiver::checkForBrokenLinksToNode(const Ref<OSCNode>& node) {
    if (!node) return;
    // The name is read once, so that the index lookup and each receiver's own comparison use the
    // same path even if the node is renamed meanwhile.
    std::string path = node->fullName();
    for (const auto& r : receiversByPath().receiversOf(path)) r->checkForBrokenLinkToNodeAt(node, path);
}

void KXNodeReceiver::sendMIDISetupAboutToChangeNotification() {
    broadcast(&KXNodeReceiver::midiSetupAboutToChangeNotification);
}
void KXNodeReceiver::sendMIDISetupChangedNotification() { broadcast(&KXNodeReceiver::midiSetupChangedNotification); }
void KXNodeReceiver::sendOSCOutputsAboutToChangeNotification() {
    broadcast(&KXNodeReceiver::oscOutputsAboutToChangeNotification);
}
namespace {
// Counts announced changes of the OSC outputs, so a caller can keep the number and compare it
// later to notice a change.
std::atomic<uint64_t> oscOutputsGeneration_{0};
}  // namespace

void KXNodeReceiver::sendOSCOutputsChangedNotification() {
    // Raised before the broadcast, so a receiver that asks during its call already sees the new
    // number.
    oscOutputsGeneration_.fetch_add(1, std::memory_order_acq_rel);
    broadcast(&KXNodeReceiver::oscOutputsChangedNotification);
}
uint64_t KXNodeReceiver::oscOutputsGeneration() { return oscOutputsGeneration_.load(std::memory_order_acquire); }
