/*
 * Turns the raw bytes of MIDI sources into OSC messages below /MIDI, or below a dedicated node
 * when one is assigned, and announces what arrived through notifications. Bytes enter at
 * bytesFromSource, pass through a parser kept per source, and leave it as complete messages that
 * receivedMIDI maps to an address and a value. Parser and enable state share sourcesLock_, the
 * dedications and the poller list have locks of their own, and messages, notifications and polls
 * go out after those locks are released. A setup change drops the parsers of vanished sources
 * between two notifications. The manager must be built with make and shut down with
 * prepareToBeDeleted, since these attach and detach the backend, the observers and the poll loop.
 */
#include "app/devices/J5MIDIManager.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/devices/Dedications.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"

namespace {
// A function-local static is constructed on first use, so the slot is ready even when another
// file's static initializer asks for the main manager.
LockedValue<Ref<J5MIDIManager>>& mainSlot() {
    static LockedValue<Ref<J5MIDIManager>> slot;
    return slot;
}

// Saving writes the current keys; the legacy ones are read as a fallback when the current key
// holds no dictionary.
constexpr const char* kDedicatedKey = "_MIDIDedicatedDict";
constexpr const char* kLegacyDedicatedKey = "MIDIDedicatedDict";
constexpr const char* kEnabledKey = "midiSourcesEnabledDict2";
constexpr const char* kLegacyEnabledKey = "midiSourcesEnabledDict";
constexpr const char* kDedicatedTop = "/Dedicated MIDI";

std::string format(const char* fmt, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// A legacy key's channel number counted from 0; the new keys count from 1.
std::string convertLegacyKey(const std::string& key) {
    // Just the first component is renumbered: "/ch. 0/note [60]" becomes "/ch. 1/note [60]", the
    // note number staying as it is. Keys with fewer than two components, or without a usable
    // number in the first, come back unchanged.
    auto comps = osc::pathComponents(key);
    if (comps.size() < 2) return key;
    const std::string first(comps[0]);
    const auto run = textnumbers::soleDigitRun(first);
    if (!run) return key;
    const auto [at, length] = *run;
    // The upper bound is one below the int maximum so that adding 1 cannot overflow.
    const auto channel =
        textnumbers::numberIn(std::string_view(first).substr(at, length), 0, std::numeric_limits<int>::max() - 1);
    if (!channel) return key;
    std::string rebuilt = first.substr(0, at) + std::to_string(*channel + 1) + first.substr(at + length);
    std::string path = "/" + rebuilt;
    for (size_t i = 1; i < comps.size(); ++i) path += "/" + std::string(comps[i]);
    return osc::stringBySanitizingForOSCPath(path);
}
}  // namespace

Ref<J5MIDIManager> J5MIDIManager::mainManager() { return mainSlot().get(); }
void J5MIDIManager::setMainManager(const Ref<J5MIDIManager>& manager) { mainSlot().set(manager); }

J5MIDIManager::J5MIDIManager(std::unique_ptr<midi::Backend> backend, Ref<OSCAddressSpace> space)
    : backend_(std::move(backend)), space_(std::move(space)) {}

// The wiring is done here and not in the constructor because the weak references and the handlers
// need an object that a Ref already owns.
Ref<J5MIDIManager> J5MIDIManager::make(std::unique_ptr<midi::Backend> backend, Ref<OSCAddressSpace> space) {
    auto m = makeObject<J5MIDIManager>(std::move(backend), std::move(space));
    WeakRef<J5MIDIManager> weak = m;
    auto& center = NotificationCenter::defaultCenter();
    // The observers hold the manager weakly, so a registration left in the notification center
    // does not keep it alive.
    m->observers_.push_back(
        center.addObserver(KXMIDIRegisterForPollNotification, nullptr, [weak](const Notification& n) {
            if (auto self = weak.lock(); self && n.object) self->registerForPoll(n.object);
        }));
    m->observers_.push_back(
        center.addObserver(KXMIDIUnregisterForPollNotification, nullptr, [weak](const Notification& n) {
            if (auto self = weak.lock(); self && n.object) self->unregisterForPoll(n.object.get());
        }));
    m->observers_.push_back(center.addObserver(KXMIDISetupAboutToChangeNotification, nullptr, [](const Notification&) {
        KXNodeReceiver::sendMIDISetupAboutToChangeNotification();
    }));
    m->observers_.push_back(center.addObserver(JEXO5MIDISetupChangedNotification, nullptr, [](const Notification&) {
        KXNodeReceiver::sendMIDISetupChangedNotification();
    }));
    m->pollLoop_ =
        KXThreadLoop::initWithTimeInterval(0.015, WeakRef<J5MIDIManager>(m), [](J5MIDIManager& s) { s.bang(); });
    m->pollLoop_->start();
    // The backend's thread must never hold the last reference (it would join itself), and
    // prepareToBeDeleted stops the backend before the manager goes: a plain pointer is safe.
    m->backend_->setInputHandler([raw = m.get()](const midi::Endpoint& src, const uint8_t* data, size_t size) {
        raw->bytesFromSource(src, data, size);
    });
    // Both handlers are set before the backend starts, so nothing that arrives right after the
    // start is missed.
    m->backend_->setSetupHandler([raw = m.get()] { raw->setupChanged(); });
    m->running_ = m->backend_->start(receivingNodeName(), sendingNodeName());
    return m;
}

// Callers may repeat this; the second call returns at once. The poll loop and the backend are
// stopped first, as both call into the manager, and the handlers with their plain pointer are
// cleared after that.
void J5MIDIManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (pollLoop_) pollLoop_->prepareToBeDeleted();
    backend_->stop();
    backend_->setInputHandler(nullptr);
    backend_->setSetupHandler(nullptr);
    for (auto& t : observers_) NotificationCenter::defaultCenter().removeObserver(t);
    observers_.clear();
    Object::prepareToBeDeleted();
}

namespace {
// Returns a copy, so the result stays valid after the backend's list is gone or has changed. With
// duplicate names the first entry in the list wins.
template <class Pred>
std::optional<midi::Endpoint> findIn(const std::vector<midi::Endpoint>& list, Pred pred) {
    for (const auto& e : list)
        if (pred(e)) return e;
    return std::nullopt;
}
}  // namespace

std::optional<midi::Endpoint> J5MIDIManager::findSourceNodeWithFullName(const std::string& n) const {
    return findIn(backend_->sources(), [&](auto& e) { return e.fullName == n; });
}
std::optional<midi::Endpoint> J5MIDIManager::findSourceNodeNamed(const std::string& n) const {
    return findIn(backend_->sources(), [&](auto& e) { return e.name == n; });
}
std::optional<midi::Endpoint> J5MIDIManager::findDestNodeWithFullName(const std::string& n) const {
    return findIn(backend_->destinations(), [&](auto& e) { return e.fullName == n; });
}
std::optional<midi::Endpoint> J5MIDIManager::findDestNodeNamed(const std::string& n) const {
    return findIn(backend_->destinations(), [&](auto& e) { return e.name == n; });
}
std::optional<midi::Endpoint> J5MIDIManager::findDestNodeWithDeviceName(const std::string& n) const {
    return findIn(backend_->destinations(), [&](auto& e) { return e.deviceName == n; });
}

// The source is matched by full name before short name, and the destination by the source's full
// name before its device name, so an exact partner is preferred to another port of the same
// device. An empty string means there is no source or no destination to echo to.
std::string J5MIDIManager::defaultEchoDestNameForSrcNamed(const std::string& srcName) const {
    if (srcName.empty()) return {};
    auto src = findSourceNodeWithFullName(srcName);
    if (!src) src = findSourceNodeNamed(srcName);
    if (!src) return {};
    auto dest = findDestNodeWithFullName(src->fullName);
    if (!dest) dest = findDestNodeWithDeviceName(src->deviceName);
    return dest ? dest->fullName : std::string();
}

void J5MIDIManager::bytesFromSource(const midi::Endpoint& source, const uint8_t* data, size_t size) {
    std::vector<midi::Message> messages;
    {
        // The lock covers parsing and ends before dispatch: receivedMIDI reads mtcSeconds, which
        // takes the same lock, and receivers may call back into the manager.
        std::lock_guard lk(sourcesLock_);
        auto en = enabled_.find(source.fullName);
        // Bytes of a disabled source are dropped before they reach its parser. A source without an
        // entry counts as enabled.
        if (en != enabled_.end() && !en->second) return;
        auto& slot = sourceStates_[source.fullName];
        if (!slot) {
            slot = std::make_unique<SourceState>();
            // The parser's callback keeps this plain pointer. It stays valid because the state
            // lives on the heap and setupChanged moves the owning pointer, not the state itself.
            SourceState* state = slot.get();
            // Timecode is assembled before dispatch, so the dispatched value is the committed time.
            state->parser = std::make_unique<midi::Parser>([state](const midi::Message& m) {
                if (m.type == 0xF1 || m.isFullFrameSMPTE()) state->mtc.take(m);
                state->pending.push_back(m);
                state->pairs.apply(state->pending.back());
            });
        }
        // A chunk may complete several messages or none; an unfinished one waits in the parser for
        // the source's next chunk.
        slot->parser->feed(data, size);
        // Swapping with the empty local list also clears pending for the next chunk.
        messages.swap(slot->pending);
    }
    receivedMIDI(messages, &source);
}

// Gives 0 for a source that has sent nothing yet or whose state was dropped by a setup change.
double J5MIDIManager::mtcSeconds(const std::string& sourceFullName) const {
    std::lock_guard lk(sourcesLock_);
    auto it = sourceStates_.find(sourceFullName);
    return it == sourceStates_.end() ? 0 : it->second->mtc.seconds();
}

double J5MIDIManager::mtcFrameRate(const std::string& sourceFullName) const {
    std::lock_guard lk(sourcesLock_);
    auto it = sourceStates_.find(sourceFullName);
    return it == sourceStates_.end() ? 0 : it->second->mtc.frameRate();
}

void J5MIDIManager::receivedMIDI(const std::vector<midi::Message>& messages, const midi::Endpoint* source) {
    if (messages.empty() || !source || !space_) return;
    auto midiNode = space_->findNodeForAddress("/MIDI", true);
    if (!midiNode) return;
    midiNode->setNodeType(kOSCNodeTypeUntyped);
    // One snapshot serves the whole batch, so a dedication changed by a receiver during dispatch
    // takes effect with the next batch.
    const Value::Dictionary dedicated = dedicatedSourcesDict();
    for (const auto& m : messages) {
        // Channels count from 0 in the message and from 1 in the node name: channel 0 goes to "ch.
        // 1".
        auto channelNode = midiNode->findLocalNodeNamed(format("ch. %hhd", int8_t(m.channel + 1)), true);
        std::string kind;
        double value = 0;
        // The class decides the routing: Voice goes by channel, the other two by source. System
        // messages are not looked up among the dedications.
        enum { Voice, Timecode, System } cls = Voice;
        char buf[32];
        switch (m.type) {
            case 0x80:
                std::snprintf(buf, sizeof buf, "note [%hhd]", int8_t(m.data1));
                kind = buf;
                // A release goes to the same address as the press with value 0, whatever its
                // release velocity.
                value = 0;
                break;
            case 0x90:
            // Key pressure shares the address of its note, so it updates the value that the
            // note-on set.
            case 0xA0:
                std::snprintf(buf, sizeof buf, "note [%hhd]", int8_t(m.data1));
                kind = buf;
                value = m.doubleValue();
                break;
            case 0xB0:
                std::snprintf(buf, sizeof buf, "ctrl [%hhd]", int8_t(m.data1));
                kind = buf;
                value = m.doubleValue();
                break;
            case 0xC0:
                kind = "pgm.chg.";
                value = m.doubleValue();
                break;
            case 0xD0:
                kind = "channel pressure";
                value = m.data1 / 127.0;
                break;
            case 0xE0:
                kind = "pitch wheel";
                // Two 7-bit halves make a 14-bit value, data2 being the high one: 127 * 128 + 127
                // = 16383 gives 1.0, and the centre, 64 * 128 + 0 = 8192, gives just over 0.5.
                value = (m.data2 * 128 + m.data1) / 16383.0;
                break;
            case 0xF0:
                // Other system exclusive messages are skipped; the continue goes on to the next
                // message of the loop, not just out of the switch.
                if (!m.isFullFrameSMPTE()) continue;
                kind = "MTC", cls = Timecode, value = mtcSeconds(source->fullName);
                break;
            // The time is read after the whole chunk was parsed, so several timecode messages in
            // one chunk report the latest time, not a time of their own.
            case 0xF1: kind = "MTC", cls = Timecode, value = mtcSeconds(source->fullName); break;
            // The position is passed on as a plain count and not scaled to 0..1: data2 = 1 with
            // data1 = 0 gives 128.
            case 0xF2: kind = "songpos", cls = System, value = m.data2 * 128 + m.data1; break;
            case 0xF8: kind = "clock", cls = System, value = 1; break;
            case 0xFA: kind = "start", cls = System, value = 1; break;
            case 0xFB: kind = "continue", cls = System, value = 1; break;
            case 0xFC: kind = "stop", cls = System, value = 1; break;
            default: continue;
        }
        if (!channelNode) continue;
        std::string dedicatedName;
        if (cls != System) {
            // Keys leave out the leading /MIDI, for example "/ch. 1/note [60]" for a voice
            // message. Timecode is keyed by the source's full name because it belongs to no
            // channel.
            const std::string key =
                cls == Voice ? "/" + channelNode->nodeName() + "/" + kind : "/" + source->fullName + "/MTC";
            auto it = dedicated.find(key);
            if (it != dedicated.end() && it->second.isString()) dedicatedName = it->second.asString();
        }
        Ref<OSCNode> target;
        if (!dedicatedName.empty()) {
            // If the dedicated name has no node, target stays null: no message is sent, but the
            // notification below is still posted, without a detected node.
            target = space_->findNodeForAddress(std::string(kDedicatedTop) + "/" + dedicatedName);
        } else if (cls == Voice) {
            // Voice nodes are shared by all sources, so the same note on the same channel from two
            // devices reaches one node; the message info set below tells them apart.
            target = channelNode->findLocalNodeNamed(kind, true);
        } else {
            // Timecode and system messages go below a node named after their source, so the clocks
            // and times of two devices stay separate.
            auto srcNode = midiNode->findLocalNodeNamed(source->fullName, true);
            if (srcNode) target = srcNode->findLocalNodeNamed(kind, true);
        }
        Ref<OSCMessage> msg = target ? OSCMessage::createWithAddress(target->fullName()) : nullptr;
        if (msg) {
            msg->setMsgInfo(source->fullName);
            msg->addDouble(value);
            target->dispatchMessage(msg);
        }
        // A dedicated message is announced by its own notification and not as a detection. System
        // messages post no detection either, so a running clock does not trigger the listeners.
        if (!dedicatedName.empty()) {
            Notification note{KXMIDIDedicatedNotification, nullptr, Value(), {}};
            if (target) note.objectInfo[kDetectedNodeKey] = target;
            NotificationCenter::defaultCenter().post(note);
        } else if (cls != System && target) {
            // The message goes along for the listeners that show it.
            controlnotes::postDetect(KXMIDIDetectNotification, target, msg);
        }
    }
}

// Returns a copy, so callers can walk it without holding the lock.
Value::Dictionary J5MIDIManager::dedicatedSourcesDict() const {
    std::lock_guard lk(dedicatedLock_);
    return dedicated_;
}

void J5MIDIManager::setDedicatedSourcesDict(const Value::Dictionary& dict) {
    std::lock_guard lk(dedicatedLock_);
    dedicated_ = dict;
}

// Counts up from 2 until no node has the name: with "Ded. MIDI 2" taken it returns "Ded. MIDI 3".
// Nothing is reserved, so a second call before the node exists gives the same name.
std::string J5MIDIManager::getUniqueDedicatedName() const {
    for (int n = 2;; ++n) {
        std::string name = format("Ded. MIDI %d", n);
        if (!space_->findNodeForAddress(std::string(kDedicatedTop) + "/" + name)) return name;
    }
}

void J5MIDIManager::saveDedicatedToDefaults() const { dedications::save(kDedicatedKey, dedicatedSourcesDict()); }

// Replaces the current dedications rather than merging: with neither key stored, the result is an
// empty set. Converted legacy entries reach the current key at the next save.
void J5MIDIManager::loadDedicatedFromDefaults() {
    auto& d = UserDefaults::standard();
    Value::Dictionary loaded;
    Value stored = d.objectForKey(kDedicatedKey);
    if (stored.isDictionary()) {
        loaded = stored.asDictionary();
    } else if (Value legacy = d.objectForKey(kLegacyDedicatedKey); legacy.isDictionary()) {
        for (const auto& [key, value] : legacy.asDictionary()) loaded[convertLegacyKey(key)] = value;
    }
    // Taken before the replacement, because apply needs both the old and the new set.
    const Value::Dictionary current = dedicatedSourcesDict();
    setDedicatedSourcesDict(loaded);
    dedications::apply(*space_, "/MIDI", kDedicatedTop, current, loaded);
}

void J5MIDIManager::setSourceEnabled(const std::string& fullName, bool enabled) {
    {
        std::lock_guard lk(sourcesLock_);
        enabled_[fullName] = enabled;
    }
    // Called after the lock is released, so the backend is not entered with sourcesLock_ held.
    backend_->setSourceEnabled(fullName, enabled);
}

bool J5MIDIManager::sourceEnabled(const std::string& fullName) const {
    std::lock_guard lk(sourcesLock_);
    auto it = enabled_.find(fullName);
    return it == enabled_.end() || it->second;
}

void J5MIDIManager::saveSourceEnableStatesToDefaults() const {
    const auto sources = backend_->sources();
    if (sources.empty()) return;
    auto& d = UserDefaults::standard();
    // Starts from the stored dictionary so that sources not connected now keep their saved state;
    // those present are overwritten with their current one.
    Value::Dictionary merged = d.dictionaryForKey(kEnabledKey);
    for (const auto& s : sources) merged[s.fullName] = Value(sourceEnabled(s.fullName));
    d.setObject(kEnabledKey, Value(merged));
    d.synchronize();
}

void J5MIDIManager::loadSourceEnableStatesFromDefaults() {
    auto& d = UserDefaults::standard();
    Value stored = d.objectForKey(kEnabledKey);
    const bool legacy = !stored.isDictionary();
    if (legacy) stored = d.objectForKey(kLegacyEnabledKey);
    if (!stored.isDictionary()) return;
    for (const auto& s : backend_->sources()) {
        // Legacy entries are keyed by the short name, current ones by the full name. Sources
        // without a stored entry keep the state they have.
        const std::string& key = legacy ? s.name : s.fullName;
        if (stored.has(key)) setSourceEnabled(s.fullName, stored[key].toBool(true));
    }
}

// Listeners hear of the change before any parser is dropped and again after the enable states are
// reloaded. The lock's scope must end before the reload, since setSourceEnabled takes the same
// lock.
void J5MIDIManager::setupChanged() {
    saveSourceEnableStatesToDefaults();
    auto self = selfRef<Object>();
    NotificationCenter::defaultCenter().post(KXMIDISetupAboutToChangeNotification, self);
    {
        // Parsers of sources that are gone are dropped with their half-read messages.
        std::lock_guard lk(sourcesLock_);
        // Surviving sources keep their parser and timecode state, so a message or a time under way
        // is not lost when another device comes or goes.
        std::map<std::string, std::unique_ptr<SourceState>> kept;
        for (const auto& s : backend_->sources()) {
            auto it = sourceStates_.find(s.fullName);
            if (it != sourceStates_.end()) kept.emplace(s.fullName, std::move(it->second));
        }
        sourceStates_ = std::move(kept);
    }
    loadSourceEnableStatesFromDefaults();
    NotificationCenter::defaultCenter().post(JEXO5MIDISetupChangedNotification, self);
}

// Null and objects that are not MIDIPollable are ignored. Registration does not keep the poller
// alive, and one registered twice is called twice per pass.
void J5MIDIManager::registerForPoll(const Ref<Object>& poller) {
    if (!poller || !dynamic_cast<MIDIPollable*>(poller.get())) return;
    std::lock_guard lk(pollLock_);
    pollers_.emplace_back(poller.get(), poller);
}

void J5MIDIManager::unregisterForPoll(const Object* poller) {
    std::lock_guard lk(pollLock_);
    // Removes every entry of the poller, including repeated registrations. The stored plain
    // pointer serves for comparison and is not dereferenced.
    std::erase_if(pollers_, [&](auto& p) { return p.first == poller; });
}

// Runs on each tick of the poll loop. The strong references keep the pollers alive for the pass,
// so one that is unregistered meanwhile may still get this last call.
void J5MIDIManager::bang() {
    // Copied first: a poller may unregister (or register) itself from its bang.
    std::vector<Ref<Object>> live;
    {
        std::lock_guard lk(pollLock_);
        for (auto& p : pollers_)
            if (auto strong = p.second.lock()) live.push_back(std::move(strong));
    }
    for (auto& p : live)
        if (auto* pollable = dynamic_cast<MIDIPollable*>(p.get())) pollable->bang();
}

// Note 60 gives "C3": (60 + 3) % 12 = 3 picks "C", and 25 / 12 rounded up is 3. The table starts
// at A but the octave changes at C, so 59 is "B2" and 0 is "C-2".
std::string J5MIDIManager::naturalNameForMIDINoteValue(int note) {
    static const char* const names[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    const int octave = static_cast<int>(std::ceil((note - 35) / 12.0));
    // The second modulo keeps the index within 0..11 for negative notes too, where % alone would
    // give a negative result.
    return std::string(names[((note + 3) % 12 + 12) % 12]) + std::to_string(octave);
}
