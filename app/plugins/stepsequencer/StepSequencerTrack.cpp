/*
 * Holds one sequencer track's rows and steps and publishes the value at a playing position as OSC
 * messages on the track's node. Step values are kept in row units and come from a step's receiver,
 * from mutation or from a snapshot; publishing blends each towards the next step during the fade.
 * A Color track also keeps sub-nodes for single components. Rows, sub-nodes, description and
 * colour results have separate locks, released before the delegate is told of a change. Changes
 * raise needsUpdate_, and rebuilding the vertex arrays clears it.
 */
#include "app/plugins/stepsequencer/StepSequencerTrack.h"

#include <algorithm>
#include <cstdlib>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }
// Largest result of random(), 2^31 - 1, so dividing by it gives 0 to 1 with both ends included.
constexpr double kRandomMax = 2147483647.0;

// A new track type has to be listed here too, or switchToTrackType turns it into Index.
bool knownType(int64_t t) {
    return t == kSSTrackNumber || t == kSSTrackIndex || t == kSSTrackBoolean || t == kSSTrackColor ||
           t == kSSTrackString;
}
}  // namespace

// ---- steps

Ref<StepSequencerStep> StepSequencerStep::create() {
    // The receiver needs a Ref to the finished step as its delegate, so the wiring is done here
    // after makeObject. The address is a placeholder until a source is chosen.
    auto step = makeObject<StepSequencerStep>();
    step->receiver_ = FloatNodeReceiver::createWithSrc("/<No Src Chosen>", false);
    step->receiver_->setEchoAllowed(false);
    step->receiver_->setDelegate(step);
    return step;
}

void StepSequencerStep::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    if (receiver_) receiver_->prepareToBeDeleted();
}

void StepSequencerStep::setDelegate(const Ref<StepSequencerTrack>& track) { track_ = track; }

// An empty description means the track has no name or description yet; the receiver then keeps the
// one it had.
void StepSequencerStep::updateReceiverDescription() {
    auto track = track_.lock();
    if (!track || !receiver_) return;
    const std::string d = track->stepReceiverDescription();
    if (!d.empty()) receiver_->setReceiverDescription(d);
}

Value StepSequencerStep::createSnapshot() {
    Value snap = Value::dictionary();
    // Rounded to single precision, as loadSnapshot reads it back: 0.1 is saved as about
    // 0.1000000015 and reloads to the same float.
    snap.set("value", double(float(value())));
    snap.set("active", active());
    snap.set("locked", locked());
    if (receiver_) snap.set("valueReceiver", receiver_->createSnapshot());
    return snap;
}

void StepSequencerStep::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (snap.has("value")) setValue(float(snap["value"].toDouble()));
    if (snap.has("locked")) setLocked(snap["locked"].toBool());
    if (snap.has("active")) setActive(snap["active"].toBool(true));
    if (snap["valueReceiver"].isDictionary() && receiver_) receiver_->loadSnapshot(snap["valueReceiver"]);
}

// Changes to the receiver's enable flag or node name reach the track through stepDidChange, while
// incoming values go through stepValueDidChange.
void StepSequencerStep::floatReceiverEnableFlagChanged(FloatNodeReceiver*) {
    if (auto t = track_.lock()) t->stepDidChange(*this);
}

void StepSequencerStep::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) {
    if (auto t = track_.lock()) t->stepDidChange(*this);
}

// Takes the incoming value as a fraction of the track's height and stores it in row units: with 8
// rows, 0.5 becomes 4. An input of 1 becomes 8, one past the last row index, which the row lookups
// clamp to 7. Inactive, locked and deleted steps drop the value; without a track it is stored
// unscaled.
void StepSequencerStep::floatReceiverValueReceived(FloatNodeReceiver*, double value) {
    if (!active() || locked() || objectDeleted()) return;
    auto t = track_.lock();
    setValue(t ? value * t->numberOfRows() : value);
    if (t) t->stepValueDidChange(*this);
}

// ---- tracks

Ref<StepSequencerTrack> StepSequencerTrack::createWithNode(const Ref<OSCNode>& node) {
    // The node is held weakly, so each later use has to cope with trackNode() being null.
    if (!node) return nullptr;
    auto t = makeObject<StepSequencerTrack>();
    t->node_ = node;
    return t;
}

void StepSequencerTrack::prepareToBeDeleted() {
    // The exchange lets only the first caller through, even if two threads arrive together.
    if (deleted_.exchange(true)) return;
    Object::prepareToBeDeleted();
    if (auto node = node_.lock()) space()->setNode(nullptr, node->fullName());
    node_.reset();
    for (auto& s : steps_->lockCreateArrayCopy()) s->prepareToBeDeleted();
    std::map<std::string, Ref<OSCNode>> subs;
    {
        // The map is swapped out under the lock and its nodes removed after it, so setNode runs
        // without subNodesLock_ held.
        std::lock_guard lk(subNodesLock_);
        subs.swap(subNodes_);
    }
    for (auto& [key, node] : subs) space()->setNode(nullptr, node->fullName());
}

const char* StepSequencerTrack::labelForType(int64_t type) {
    switch (type) {
        case kSSTrackNumber: return "Number";
        case kSSTrackIndex: return "Index";
        case kSSTrackBoolean: return "Boolean";
        case kSSTrackColor: return "Color";
        case kSSTrackString: return "String";
        default: return "";
    }
}

std::vector<ui::Color> StepSequencerTrack::factoryDefaultColorsArray() {
    return {ui::Color{0, 0, 0, 1}, ui::Color{1, 1, 1, 1},       ui::Color{1, 0, 0, 1},   ui::Color{0, 1, 0, 1},
            ui::Color{0, 0, 1, 1}, ui::Color{1, 1, 0, 1},       ui::Color{1, 0.5, 0, 1}, ui::Color{0.5, 0, 0.5, 1},
            ui::Color{1, 0, 1, 1}, ui::Color{0.6, 0.4, 0.2, 1}, ui::Color{0, 1, 1, 1},   ui::Color{0.5, 0.5, 0.5, 1}};
}

std::string StepSequencerTrack::trackName() const {
    auto node = trackNode();
    return node ? node->nodeName() : std::string();
}

// The flag goes up first, so a delegate that redraws at once already finds the arrays marked
// stale.
void StepSequencerTrack::tellDelegate() {
    needsUpdate_.store(true);
    if (auto d = delegate_.lock()) d->trackDidChange(*this);
}

// Number and Index rows hold their own index, a Boolean row holds 1, and Color rows take the
// factory colours in order: row 11 is grey, and row 12 onwards white. String has no default, so
// its null must not be stored as a row. setNumberOfRows calls this with rowsLock_ held, so it must
// not take that lock.
Value StepSequencerTrack::defaultRowForIndex(int k) const {
    switch (trackType()) {
        case kSSTrackBoolean: return Value(int64_t(1));
        case kSSTrackColor: {
            const auto colors = factoryDefaultColorsArray();
            return keyedarchive::colorValue(size_t(k) < colors.size() ? colors[size_t(k)] : ui::Color{1, 1, 1, 1});
        }
        case kSSTrackString: return Value();
        default: return Value(int64_t(k));
    }
}

bool StepSequencerTrack::rowFitsType(const Value& row) const {
    switch (trackType()) {
        case kSSTrackColor: return keyedarchive::isColorValue(row);
        case kSSTrackString: return row.isString();
        default: return row.isNumber() && std::isfinite(row.toDouble());
    }
}

// Drops the old rows, whose values belong to the old type, but keeps their count and refills with
// the new type's defaults: 8 Number rows become 8 colours. A count of 1 or less, as a Boolean
// track leaves, is raised to the new type's usual size, so Boolean to Index gives 5 rows.
void StepSequencerTrack::switchToTrackType(int64_t type) {
    if (!knownType(type)) {
        KXLog("err: unknown step sequencer track type %lld, using Index", static_cast<long long>(type));
        type = kSSTrackIndex;
    }
    int n;
    {
        std::lock_guard lk(rowsLock_);
        n = int(rows_.size());
        rows_.clear();
    }
    // Must come before setNumberOfRows, which reads the type to choose the count and the default
    // values.
    type_.store(type);
    setNumberOfRows(n);
    auto node = trackNode();
    switch (type) {
        case kSSTrackNumber:
            if (node) node->setNodeType(kOSCNodeTypeNumber);
            if (numberOfRows() <= 1) setNumberOfRows(8);
            break;
        case kSSTrackIndex:
            if (node) node->setNodeType(kOSCNodeTypeNumber);
            if (numberOfRows() <= 1) setNumberOfRows(5);
            break;
        case kSSTrackBoolean:
            if (node) node->setNodeType(kOSCNodeTypeNumber);
            setNumberOfRows(1);
            break;
        case kSSTrackColor:
            if (node) node->setNodeType(kOSCNodeTypeColor);
            if (numberOfRows() <= 1) setNumberOfRows(6);
            break;
        // String rows have no default text, so the list stays empty here and is filled from a
        // snapshot's rowValues.
        default:
            if (node) node->setNodeType(kOSCNodeTypeString);
            break;
    }
    // A Color track publishes the components its delegate's mode asks for.
    const auto delegate = delegate_.lock();
    setColorMode(delegate ? delegate->defaultColorMode() : 0);
    tellDelegate();
}

// Keeps the count from 1 to kMaxRows, and at 1 for Boolean. Rows that remain keep their values: an
// Index track going from 3 to 5 rows gains only 3 and 4. A String track can shrink here but does
// not grow.
void StepSequencerTrack::setNumberOfRows(int n) {
    if (trackType() == kSSTrackBoolean || n <= 0) n = 1;
    n = std::min(n, kMaxRows);
    {
        std::lock_guard lk(rowsLock_);
        if (int(rows_.size()) > n) rows_.resize(size_t(n));
        if (trackType() != kSSTrackString)
            while (int(rows_.size()) < n) rows_.push_back(defaultRowForIndex(int(rows_.size())));
    }
    tellDelegate();
}

int StepSequencerTrack::numberOfRows() const {
    std::lock_guard lk(rowsLock_);
    return int(rows_.size());
}

bool StepSequencerTrack::setColorForRow(int index, const ui::Color& color) {
    if (trackType() != kSSTrackColor) return false;
    {
        std::lock_guard lk(rowsLock_);
        if (index < 0 || size_t(index) >= rows_.size()) return false;
        rows_[size_t(index)] = keyedarchive::colorValue(color);
    }
    setVertexArrayNeedsUpdate(true);
    return true;
}

// Returns a copy, so publishing and drawing can work through the rows while another thread changes
// them.
std::vector<Value> StepSequencerTrack::rowValues() const {
    std::lock_guard lk(rowsLock_);
    return rows_;
}

// Steps are added and removed at the end, so the remaining ones keep their index, value and
// receiver. Removed steps are prepared for deletion, which shuts down their receivers too.
void StepSequencerTrack::setNumberOfSteps(int n) {
    n = std::clamp(n, 0, kMaxSteps);
    const long now = long(steps_->count());
    for (long i = now - 1; i >= n; --i)
        if (auto s = steps_->lockTakeObjectAtIndex(i)) s->prepareToBeDeleted();
    for (long i = now; i < n; ++i) {
        auto s = StepSequencerStep::create();
        // The delegate comes first, because updateReceiverDescription gets its text from the
        // track.
        s->setDelegate(selfRef<StepSequencerTrack>());
        s->updateReceiverDescription();
        steps_->lockAddObject(s);
    }
    tellDelegate();
}

double StepSequencerTrack::valueForStepAtIndex(int index) const {
    auto s = steps_->lockObjectAtIndex(index);
    return s ? s->value() : 0;
}

// x counts steps: 3.25 is a quarter of the way through step 3. The next step wraps round, so the
// last one fades towards step 0. A position without a step sends nothing.
void StepSequencerTrack::publishValueForStepAtInterpolatedIndex(double x) {
    auto node = trackNode();
    const long count = long(steps_->count());
    if (!node || node->fullName().empty() || count == 0 || !std::isfinite(x)) return;
    const long i = long(std::floor(x));
    const long j = (i + 1) % count;
    const double f = fadeTime();
    double m = 0;
    // The fade fills the last part of the step. With a fade of 0.25, position 0.875 gives (0.875 -
    // 0.75) / 0.25 = 0.5, halfway to the next step. The threshold avoids dividing by zero.
    if (f > 0.001) {
        const double p = x - std::floor(x);
        if (p > 1 - f) m = (p - (1 - f)) / f;
    }
    auto A = steps_->lockObjectAtIndex(i);
    auto B = steps_->lockObjectAtIndex(j);
    if (!A || !B || !A->active()) return;
    const std::vector<Value> rows = rowValues();
    const long r = long(rows.size());
    const double a = A->value();
    // An inactive next step gives nothing to fade to, so the current value is held.
    const double b = B->active() ? B->value() : a;
    // Entering a step sends even if the value is the same as before; within a step, numeric tracks
    // send only when the value changes.
    const bool newStep = std::floor(lastPublishedTime_.load()) != std::floor(x);
    auto msg = OSCMessage::createWithAddress(node->fullName());
    double v = 0;
    bool send = false;
    std::optional<ui::Color> color;
    // A row index of a value: its integer part, kept inside the rows.
    auto rowOf = [&](double value) { return std::clamp(long(std::floor(value)), 0L, std::max(0L, r - 1)); };
    switch (trackType()) {
        case kSSTrackNumber: {
            // Number values run up to r itself, so they are normalized by r: 4 on 8 rows gives
            // 0.5.
            double a1 = std::min(double(r), a), b1 = std::min(double(r), b);
            if (publishNormalizedValues() && r > 1) a1 /= r, b1 /= r;
            v = (1 - m) * a1 + m * b1;
            msg->addFloat(float(v));
            send = newStep || v != lastPublishedValue_.load();
            break;
        }
        case kSSTrackIndex: {
            // Normalizing divides by r - 1, so the last row gives 1: on 5 rows, row 2 gives 0.5
            // and a value of 5 is first held to 4. Flooring comes before the blend, so a fade runs
            // between whole rows and passes through fractions.
            double a1 = std::floor(a), b1 = std::floor(b);
            if (publishNormalizedValues() && r > 1) {
                a1 = std::min(a1, double(r - 1)) / double(r - 1);
                b1 = std::min(b1, double(r - 1)) / double(r - 1);
            }
            v = (1 - m) * a1 + m * b1;
            msg->addFloat(float(v));
            send = newStep || v != lastPublishedValue_.load();
            break;
        }
        case kSSTrackBoolean:
            v = a > 0.001 ? 1 : 0;
            msg->addBOOL(v > 0);
            send = newStep || v != lastPublishedValue_.load();
            break;
        case kSSTrackColor: {
            // rowOf gives 0 for an empty list, so this check has to come before the rows are
            // indexed. Colours are not compared with the last one; each call sends.
            if (r == 0) return;
            auto ca = keyedarchive::colorFromValue(rows[size_t(rowOf(a))]);
            auto cb = keyedarchive::colorFromValue(rows[size_t(rowOf(b))]);
            if (!ca || !cb) return;
            color = m > 0 ? ca->blended(m, *cb) : *ca;
            msg->addColor(OSCColor{color->red, color->green, color->blue, color->alpha});
            send = true;
            break;
        }
        case kSSTrackString: {
            if (r == 0 || a < 0 || !rows[size_t(rowOf(a))].isString()) return;
            msg->addString(rows[size_t(rowOf(a))].asString());
            // Text cannot be blended, so it goes out once per step.
            send = newStep;
            break;
        }
        default: return;
    }
    if (send) node->dispatchMessage(msg);
    lastPublishedTime_.store(x);
    lastPublishedValue_.store(v);
    if (!color) return;
    {
        std::lock_guard lk(colorLock_);
        lastColor_ = color;
    }
    std::map<std::string, Ref<OSCNode>> subs;
    {
        // Dispatching works on a copy, so subNodesLock_ is not held while messages go out.
        std::lock_guard lk(subNodesLock_);
        subs = subNodes_;
    }
    auto sendSub = [&](const char* key, double value) {
        auto it = subs.find(key);
        if (it == subs.end()) return;
        auto sub = OSCMessage::createWithAddress(it->second->fullName());
        sub->addFloat(float(value));
        it->second->dispatchMessage(sub);
    };
    const int64_t mode = colorMode();
    if (mode & kSSColorRGBA) {
        sendSub("R", color->red);
        sendSub("G", color->green);
        sendSub("B", color->blue);
        sendSub("A", color->alpha);
    }
    if (mode & kSSColorHSVA) {
        double h = 0, s = 0, bright = 0;
        color->getHSB(&h, &s, &bright);
        sendSub("H", h);
        sendSub("S", s);
        sendSub("V", bright);
        // Both modes share one alpha node, so with both on it is sent only once.
        if (!(mode & kSSColorRGBA)) sendSub("A", color->alpha);
    }
}

std::optional<ui::Color> StepSequencerTrack::lastPublishedColor() const {
    std::lock_guard lk(colorLock_);
    return lastColor_;
}

// Gives each unlocked step a random value from 0 to the row count. A Boolean step flips instead
// when the random fraction exceeds mutateFactor(), so 0.75 flips about one in four. Only the
// redraw flag is raised; the delegate is not told.
void StepSequencerTrack::mutate() {
    const bool boolean = trackType() == kSSTrackBoolean;
    const int rows = numberOfRows();
    for (auto& s : steps_->lockCreateArrayCopy()) {
        if (s->locked()) continue;
        const double r = double(random());
        if (boolean) {
            if (r / kRandomMax > mutateFactor()) s->setValue(s->value() > 0 ? 0 : 1);
        } else {
            s->setValue(r * rows / kRandomMax);
        }
    }
    needsUpdate_.store(true);
}

void StepSequencerTrack::setFadeTime(double f) {
    // NaN would pass through std::clamp unchanged, so non-finite values are turned into 0 first.
    fadeTime_.store(std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0);
    tellDelegate();
}

// Does nothing when the sub-node is already as wanted, so setColorMode can call it for every key.
// A node no longer wanted leaves the map under the lock and the address space after it.
void StepSequencerTrack::syncSubNode(const char* key, bool wanted) {
    auto node = trackNode();
    Ref<OSCNode> gone;
    {
        std::lock_guard lk(subNodesLock_);
        auto it = subNodes_.find(key);
        if (wanted && it == subNodes_.end() && node) {
            auto sub = space()->findNodeForAddress(node->fullName() + "/" + key, true);
            if (sub) {
                sub->setNodeType(kOSCNodeTypeNumber);
                subNodes_[key] = sub;
            }
        } else if (!wanted && it != subNodes_.end()) {
            gone = it->second;
            subNodes_.erase(it);
        }
    }
    if (gone) space()->setNode(nullptr, gone->fullName());
}

void StepSequencerTrack::setColorMode(int64_t mode) {
    if (trackType() != kSSTrackColor) return;
    colorMode_.store(mode);
    for (const char* key : {"R", "G", "B"}) syncSubNode(key, mode & kSSColorRGBA);
    for (const char* key : {"H", "S", "V"}) syncSubNode(key, mode & kSSColorHSVA);
    syncSubNode("A", mode & (kSSColorRGBA | kSSColorHSVA));
}

void StepSequencerTrack::setUIItemDescription(const std::string& description) {
    {
        std::lock_guard lk(descriptionLock_);
        description_ = description;
    }
    // Each step asks back through uiItemDescription, which takes descriptionLock_ itself, so the
    // lock above must be released by now.
    for (auto& s : steps_->lockCreateArrayCopy()) s->updateReceiverDescription();
}

std::string StepSequencerTrack::uiItemDescription() const {
    std::lock_guard lk(descriptionLock_);
    return description_;
}

std::string StepSequencerTrack::stepReceiverDescription() const {
    const std::string d = uiItemDescription(), name = trackName();
    if (d.empty() || name.empty()) return {};
    return d + " -> Track '" + name + "' -> Step Value Receiver";
}

void StepSequencerTrack::stepDidChange(StepSequencerStep&) {
    needsUpdate_.store(true);
    if (auto d = delegate_.lock()) d->trackDidChange(*this);
}

Value StepSequencerTrack::createSnapshot() {
    Value snap = Value::dictionary();
    Value steps = Value::array();
    for (auto& s : steps_->lockCreateArrayCopy()) steps.push_back(s->createSnapshot());
    snap.set("steps", steps);
    snap.set("trackType", trackType());
    snap.set("fadeTime", double(float(fadeTime())));
    snap.set("publishNormalizedValues", publishNormalizedValues());
    snap.set("rowValues", Value(rowValues()));
    if (auto node = trackNode()) snap.set("nodeName", node->nodeName());
    return snap;
}

// Keys that are missing leave their setting alone. The type has to come first: switching clears
// the rows, and rowFitsType judges the saved rows by the current type.
void StepSequencerTrack::loadSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    if (snap.has("trackType")) switchToTrackType(snap["trackType"].toInt(kSSTrackIndex));
    if (snap.has("fadeTime")) {
        const double f = snap["fadeTime"].toDouble();
        // Written as a negated range so that NaN, which fails both comparisons, is logged as well.
        if (!(f >= 0 && f <= 1)) KXLog("err: step sequencer fade time %g kept inside 0 to 1", f);
        setFadeTime(f);
    }
    if (snap.has("publishNormalizedValues")) setPublishNormalizedValues(snap["publishNormalizedValues"].toBool(true));
    if (snap["nodeName"].isString())
        if (auto node = trackNode()) node->setNodeName(snap["nodeName"].asString());
    if (snap["steps"].isArray()) {
        const Value& saved = snap["steps"];
        if (saved.size() > size_t(kMaxSteps))
            KXLog("err: step sequencer track holds %zu steps, loading %d", saved.size(), kMaxSteps);
        const int n = int(std::min(saved.size(), size_t(kMaxSteps)));
        setNumberOfSteps(n);
        for (int k = 0; k < n; ++k)
            if (auto s = steps_->lockObjectAtIndex(k)) s->loadSnapshot(saved.at(size_t(k)));
    }
    if (snap["rowValues"].isArray()) {
        const Value& saved = snap["rowValues"];
        std::vector<Value> rows;
        size_t skipped = 0;
        // Rows of the track's type only; the others take the row's default.
        for (size_t k = 0; k < saved.size() && rows.size() < size_t(kMaxRows); ++k) {
            const Value& row = saved.at(k);
            if (rowFitsType(row)) {
                rows.push_back(row);
            } else {
                ++skipped;
                // The default keeps later rows at their own index: in a Color track a bad row 1
                // becomes default colour 1 and row 2 stays row 2. In a String track the bad row is
                // left out and later ones move up.
                if (trackType() != kSSTrackString) rows.push_back(defaultRowForIndex(int(rows.size())));
            }
        }
        if (trackType() == kSSTrackBoolean) rows.resize(1, Value(int64_t(1)));
        if (rows.empty() && trackType() != kSSTrackString) rows.push_back(defaultRowForIndex(0));
        if (skipped) KXLog("err: step sequencer track: %zu rows of the wrong type replaced", skipped);
        {
            std::lock_guard lk(rowsLock_);
            rows_ = std::move(rows);
        }
        tellDelegate();
    }
    needsUpdate_.store(true);
}

// ---- drawing data

Ref<KXGLVertexArray> StepSequencerTrack::trackVertexArray() const {
    // Updates put new arrays in place of these and do not write into the old ones, so a caller can
    // go on using the Ref it got.
    std::lock_guard lk(colorLock_);
    return vertices_;
}

Ref<KXGLVertexArray> StepSequencerTrack::colorVertexArray() const {
    std::lock_guard lk(colorLock_);
    return colors_;
}

// Writes 8 points of 3 floats for each step, hence 24, and the colours in the same layout. The
// first four points are the step's body, the other four its fade part.
void StepSequencerTrack::updateVertexArrayTextureForRect(const gfx::Rect& rect, const DrawColors& palette) {
    // The steps and rows are read once, so a count lowered meanwhile cannot shorten the walk.
    const auto steps = steps_->lockCreateArrayCopy();
    const std::vector<Value> rows = rowValues();
    const size_t S = steps.size();
    const double R = double(rows.size());
    auto positions = KXGLVertexArray::createWithCapacity(uint32_t(24 * S));
    auto colors = KXGLVertexArray::createWithCapacity(uint32_t(24 * S));
    float* pv = positions->vertexArray();
    float* cv = colors->vertexArray();
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double fade = fadeTime();
    const double rh = R > 0 ? h / R : h;
    const int64_t type = trackType();
    auto rowOf = [&](double v) { return std::clamp(std::floor(v), 0.0, std::max(0.0, R - 1)); };
    auto rowColor = [&](double k, const ui::Color& fallback) {
        if (size_t(k) >= rows.size()) return fallback;
        return keyedarchive::colorFromValue(rows[size_t(k)]).value_or(fallback);
    };
    for (size_t i = 0; i < S && pv && cv; ++i) {
        const double cw = w / double(S);
        // Both edges use the same rounding, so one step's right edge is the next one's left: 3
        // steps over 100 meet at 33 and 66. The half-unit inset and the width less 1 leave a gap
        // between them.
        const double xa = std::floor(float(double(i) * cw + x)), xb = std::floor(float(double(i + 1) * cw + x));
        double x0 = xa + 0.5, W = xb - xa - 1;
        const double v = steps[i]->value();
        const auto& next = steps[(i + 1) % S];
        const double n = next->value();
        double y0 = y, H = h, bottom = y, top = y + h;
        ui::Color A = palette.filled, B = palette.filled;
        if (!steps[i]->active()) {
            A = B = palette.empty;
        } else if (type == kSSTrackNumber) {
            // The bar's height is the value's share of the rows: 4 of 8 in a height of 160 gives
            // 80. The fade part's top slopes to the next step's value.
            H = R > 0 ? float(v) * h / R : 0;
            top = next->active() && R > 0 ? y + h * float(n / R) : y + H;
        } else if (type == kSSTrackIndex || type == kSSTrackColor) {
            const double k = rowOf(v), m = rowOf(n);
            // The row's edges are floored and 1 is taken off at each: with 5 rows in a height of
            // 100 and y at 0, row 2 runs from 41 to 60.
            const double F1 = std::floor(k * rh + y), F2 = std::floor((k + 1) * rh + y);
            y0 = F1 + 1;
            H = F2 - F1 - 1;
            if (type == kSSTrackColor) {
                bottom = y0, top = y0 + H;
                A = rowColor(k, palette.filled);
                B = next->active() ? rowColor(m, A) : A;
            } else if (next->active() && R > 0) {
                bottom = y + h * float(m / R), top = bottom + H;
            } else {
                bottom = y0, top = y0 + H;
            }
        } else if (type == kSSTrackBoolean) {
            if (v < 0.0001) {
                H = 0;
            } else {
                x0 += 3, y0 += 3, W -= 6, H = h - 6;
            }
            bottom = y0, top = y0 + H;
        } else {
            y0 = std::floor(std::floor(v) * rh) + y;
            H = rh;
            bottom = y0, top = y0 + rh;
        }
        // A fade of 0.25 on a width of 40 gives a body of 30 and a fade part of 10; without a fade
        // that part has no width.
        const double xf = x0 + (1 - fade) * W;
        const double points[8][2] = {{x0, y0},     {x0, y0 + H},  {xf, y0 + H},     {xf, y0},
                                     {xf, y0 + H}, {x0 + W, top}, {x0 + W, bottom}, {xf, y0}};
        for (int q = 0; q < 8; ++q) {
            // Points 5 and 6 are the right edge, so only they take the colour being faded to.
            const ui::Color& c = q == 5 || q == 6 ? B : A;
            float* p = pv + 24 * i + 3 * q;
            float* k = cv + 24 * i + 3 * q;
            p[0] = float(points[q][0]), p[1] = float(points[q][1]), p[2] = 0;
            k[0] = float(c.red), k[1] = float(c.green), k[2] = float(c.blue);
        }
    }
    {
        std::lock_guard lk(colorLock_);
        vertices_ = positions;
        colors_ = colors;
    }
    needsUpdate_.store(false);
}
