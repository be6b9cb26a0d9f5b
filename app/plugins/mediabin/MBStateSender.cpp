/*
 * Answers the controls that drive a set of receivers by sending each one the messages that belong
 * to its state. Templates pair a state with a number or string; updateReceivers() picks those
 * matching a receiver's state and sends them through the data sender to the note or OSC address
 * the receiver listens to. The template list has its own lock and is handed out as copies, while a
 * second lock keeps whole updates apart. Changes to the list or the sender flag the tables for the
 * inspector.
 */
#include "app/plugins/mediabin/MBStateSender.h"

#include "app/plugins/mediabin/MBStateSenderInspector.h"

#include <cctype>
#include <cmath>

#include "app/control/receivers/KXNodeReceiver.h"

namespace {
constexpr int kNoteOn = 144;

// Numbers the states from 0 in list order: {0, 1, 2, 3, 5} makes state 3 send 3 and state 4 send
// 5. Each template gets sender type 2, the one the MIDI branch of updateReceivers() requires and
// the OSC branch sends as an integer.
std::vector<MBStateSenderTemplate> fiveOf(std::initializer_list<double> numbers) {
    std::vector<MBStateSenderTemplate> out;
    int64_t state = 0;
    for (double n : numbers) out.push_back({state++, n, 2, {}, {}});
    return out;
}

// The first run of digits of a path component, -1 for none.
double firstNumberIn(const std::string& s) {
    // Only the first run counts, so "12ab34" gives 12; a minus sign is skipped like any other
    // character, which leaves -1 free to mean "no digits".
    size_t i = 0;
    while (i < s.size() && !std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == s.size()) return -1;
    double v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// The state sender sends exactly while it has a device: its data sender's enabled flag follows the
// type from the start and from a load, so the first state pass changes nothing the bin saves.
void enableForItsType(DataSender& sender) { sender.setEnabled(sender.dataSenderType() != kDataSenderTypeNone); }

// A number of a template as a MIDI data byte: truncated, then clamped (no wrap into a status).
int dataByte(double v) { return std::isfinite(v) ? int(std::clamp(std::trunc(v), 0.0, 127.0)) : 0; }
}  // namespace

// The number is rounded to single precision here and again on load, so a value that has been saved
// once comes back unchanged from later saves.
Value MBStateSenderTemplate::createSnapshot() const {
    Value snap = Value::dictionary(
        {{"clipState", Value(clipState)}, {"number", Value(double(float(number)))}, {"senderType", Value(senderType)}});
    snap.set("stringValue", Value(stringValue));
    snap.set("keyPath", Value(keyPath));
    return snap;
}

// Keys that are absent leave the current values alone, so a partial snapshot changes only what it
// names.
void MBStateSenderTemplate::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (snap.has("clipState")) clipState = snap["clipState"].toInt(clipState);
    if (snap.has("number")) number = double(float(snap["number"].toDouble(number)));
    if (snap.has("senderType")) senderType = snap["senderType"].toInt(senderType);
    if (snap["stringValue"].isString()) stringValue = snap["stringValue"].toString();
    if (snap["keyPath"].isString()) keyPath = snap["keyPath"].toString();
}

// The data sender needs its delegate, so the object is made first and wired afterwards.
// resetToDefault() comes last because it chooses the templates from the data sender's type.
Ref<MBStateSender> MBStateSender::make() {
    Ref<MBStateSender> s = makeObject<MBStateSender>();
    s->dataSender_ = DataSender::createWithDelegate(s);
    s->dataSender_->setMidiSenderTypes(MIDISenderType::SingleNote | MIDISenderType::Controller);
    s->dataSender_->setOscSenderTypes(OSCSenderType::Int | OSCSenderType::Float | OSCSenderType::String);
    enableForItsType(*s->dataSender_);
    s->resetToDefault();
    return s;
}

// Matches the start of the name, case included, and the first match wins. A device called
// "Launchpad Mini" gets 100 for state 1; an unlisted one gets 0 for states 0 to 2 and 127 for 3
// and 4.
std::vector<MBStateSenderTemplate> MBStateSender::defaultsForMIDIDeviceNamed(const std::string& name) {
    auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (starts("Akai APC") || starts("APC MINI")) return fiveOf({0, 1, 2, 3, 5});
    if (starts("Launchpad")) return fiveOf({0, 100, 1, 17, 15});
    if (starts("Numark ORBIT")) return fiveOf({1, 30, 121, 50, 50});
    if (starts("DS1")) return fiveOf({0, 127, 89, 17, 17});
    if (starts("Controls")) return fiveOf({1, 127, 89, 17, 17});
    return fiveOf({0, 0, 0, 127, 127});
}

std::vector<MBStateSenderTemplate> MBStateSender::defaultsForOSC() { return fiveOf({0, 0, 0, 1, 1}); }

// Reads the path from its end: the last component with digits gives the number, the next one
// before it that has digits gives the channel, counted from 1 in the path and from 0 in the
// result. "/Channel 3/Note 64" gives {2, 64}. If either is not found, both come back as -1.
std::pair<double, double> MBStateSender::coordinatesForSrcString(const std::string& src) {
    double channel = -1, number = -1;
    size_t end = src.size();
    while (end > 0 && (channel == -1 || number == -1)) {
        const size_t slash = src.rfind('/', end - 1);
        const size_t begin = slash == std::string::npos ? 0 : slash + 1;
        const double v = firstNumberIn(src.substr(begin, end - begin));
        if (number == -1)
            number = v;
        else if (channel == -1)
            channel = v == -1 ? -1 : v - 1;
        if (slash == std::string::npos) break;
        // The next search starts just before this slash, so the same component is not read twice.
        end = slash;
    }
    if (channel == -1 || number == -1) return {-1, -1};
    return {channel, number};
}

void MBStateSender::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    if (dataSender_) dataSender_->prepareToBeDeleted();
}

Value MBStateSender::createSnapshot() const {
    Value::Array list;
    for (const MBStateSenderTemplate& t : templates()) list.push_back(t.createSnapshot());
    Value snap = Value::dictionary({});
    if (dataSender_) snap.set("dataSender", dataSender_->createSnapshot());
    snap.set("templates", Value(std::move(list)));
    return snap;
}

// The data sender is restored before the templates, and each part is skipped when its entry is
// missing or of the wrong type. The loaded templates replace the list as a whole instead of being
// merged into it.
void MBStateSender::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (dataSender_ && snap["dataSender"].isDictionary()) {
        dataSender_->loadSnapshot(snap["dataSender"]);
        enableForItsType(*dataSender_);
    }
    if (!snap["templates"].isArray()) return;
    std::vector<MBStateSenderTemplate> list;
    for (const Value& entry : snap["templates"].asArray()) {
        MBStateSenderTemplate t;
        t.loadSnapshot(entry);
        list.push_back(std::move(t));
    }
    setTemplates(std::move(list));
}

// Without a MIDI or OSC type the list becomes empty, so any earlier templates are dropped.
void MBStateSender::resetToDefault() {
    std::vector<MBStateSenderTemplate> list;
    if (dataSender_) switch (dataSender_->dataSenderType()) {
            case kDataSenderTypeMIDI: {
                Ref<MIDISender> midi = dataSender_->midiSender();
                list = defaultsForMIDIDeviceNamed(midi ? midi->outputLabel() : std::string());
                break;
            }
            case kDataSenderTypeOSC: list = defaultsForOSC(); break;
            default: break;
        }
    setTemplates(std::move(list));
}

std::vector<MBStateSenderTemplate> MBStateSender::templates() const {
    std::lock_guard guard(templatesLock_);
    return templates_;
}

void MBStateSender::setTemplates(std::vector<MBStateSenderTemplate> list) {
    {
        // The inner scope releases the lock before the inspector is told, so whatever then calls
        // templates() does not meet a lock still held here.
        std::lock_guard guard(templatesLock_);
        templates_ = std::move(list);
    }
    tablesNeedRefresh_ = true;
    if (inspected()) MBStateSenderInspector::shared()->setTablesNeedRefresh();
}

// Several templates may share a state; all of them are returned, in list order, and the caller
// sends each one.
std::vector<MBStateSenderTemplate> MBStateSender::templatesForState(int64_t state) const {
    std::vector<MBStateSenderTemplate> out;
    if (deleted()) return out;
    std::lock_guard guard(templatesLock_);
    for (const MBStateSenderTemplate& t : templates_)
        if (t.clipState == state) out.push_back(t);
    return out;
}

void MBStateSender::senderDetailsChanged(const Ref<DataSender>&) {
    // Here the refresh flag is set only while the object is inspected, unlike in setTemplates(),
    // which sets it in any case.
    if (deleted() || !inspected()) return;
    tablesNeedRefresh_ = true;
    MBStateSenderInspector::shared()->setTablesNeedRefresh();
}

// The two lists run in parallel, receivers[i] being in states[i], so lists of different lengths
// are ignored altogether.
void MBStateSender::updateReceivers(const std::vector<Ref<KXNodeReceiver>>& receivers,
                                    const std::vector<int32_t>& states) {
    if (deleted() || !dataSender_ || receivers.size() != states.size()) return;
    // Held for the whole update: the sender's mode and message address are set in one call and
    // used in a later one, and a second update in between would redirect the messages.
    // templatesForState() takes templatesLock_ inside it, so never take the two in the opposite
    // order.
    std::lock_guard guard(updateLock_);
    enableForItsType(*dataSender_);
    const int32_t type = dataSender_->dataSenderType();
    if (type == kDataSenderTypeNone) return;
    // One MIDI mode per update: switching the sender ends its sounding note, which would dark a
    // lit pad, so controller mode is taken only when no note pad is updated.
    if (type == kDataSenderTypeMIDI)
        if (Ref<MIDISender> midi = dataSender_->midiSender()) {
            bool notes = false, controllers = false;
            for (const Ref<KXNodeReceiver>& r : receivers)
                if (r && r->srcType() == kNodeReceiverSrcMIDI) {
                    notes = notes || r->midiSrcType() == kMIDISrcNote;
                    controllers = controllers || r->midiSrcType() == kMIDISrcController;
                }
            // One note receiver among several controllers is enough for note mode. With neither
            // kind present the current mode stays, and no switch takes place.
            const int32_t mode = notes         ? senderTypeNumber(MIDISenderType::SingleNote)
                                 : controllers ? senderTypeNumber(MIDISenderType::Controller)
                                               : midi->senderType();
            if (midi->senderType() != mode) midi->setSenderType(mode);
        }
    for (size_t i = 0; i < receivers.size(); ++i) {
        const Ref<KXNodeReceiver>& r = receivers[i];
        if (!r) continue;
        const int64_t kind = r->srcType();
        const std::string src = r->srcString();
        if (type == kDataSenderTypeMIDI && kind == kNodeReceiverSrcMIDI) {
            Ref<MIDISender> midi = dataSender_->midiSender();
            if (!midi) continue;
            const int32_t m = r->midiSrcType();
            // A source without both coordinates yields -1 for the channel, so the range check
            // below drops it too.
            const auto [channel, number] = coordinatesForSrcString(src);
            // A channel outside the 16 of MIDI names no pad.
            if (m == kMIDISrcNote && (channel < 0 || channel > 15)) continue;
            if (m != kMIDISrcNote) continue;
            for (const MBStateSenderTemplate& t : templatesForState(states[i]))
                if (t.senderType == 2)
                    midi->sendMIDI(
                        KXMIDIMessage::createFromVals(kNoteOn, int(channel), dataByte(number), dataByte(t.number)),
                        true);
        } else if (type == kDataSenderTypeOSC && kind == kNodeReceiverSrcOSC) {
            Ref<OSCSender> osc = dataSender_->oscSender();
            if (!osc) continue;
            // Drops the four characters of the prefix: "/OSC/pad/1" becomes "/pad/1", and a key
            // path "/color" then makes it "/pad/1/color".
            const std::string address = src.rfind("/OSC", 0) == 0 ? src.substr(4) : src;
            for (const MBStateSenderTemplate& t : templatesForState(states[i])) {
                // The address is kept in the sender, so it has to be set anew before each send.
                osc->setMsgAddress(address + t.keyPath);
                // The type decides which field is sent: 8 the string, 4 the number as a float, 2
                // the number as an integer. Other types send nothing.
                switch (t.senderType) {
                    case 8: osc->sendString(t.stringValue, true); break;
                    case 4: osc->sendFloat(t.number, true); break;
                    case 2: osc->sendInt(int32_t(sentvalue::truncated32(t.number)), true); break;
                    default: break;
                }
            }
        }
    }
}
