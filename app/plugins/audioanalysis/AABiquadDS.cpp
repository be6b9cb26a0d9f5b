/*
 * Measures filtered audio buffers and FFT results and sends the levels out as float messages on
 * OSC nodes. A filter's settings come in through its setters, a snapshot or its four receivers,
 * and the next buffer is measured with them. Nodes are held weakly and copied to strong references
 * under nodeLock_, which is released before messages or delegate calls go out. Teardown sets
 * deleted_ first, and the audio and receiver entry points return early once it is set.
 */
#include "app/plugins/audioanalysis/AABiquadDS.h"

#include <algorithm>
#include <cmath>

#include "app/plugins/audioanalysis/AAInspectors.h"
#include "kits/glkit/text/KXGLStaticTextLabel.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

namespace {
constexpr const char* kNoSource = "/<No Src Chosen>";
// Indexed like receivers_: frequency, width, gain, smoothing. The keys are also written into
// snapshots, so renaming one makes loadSnapshot miss the stored receiver and reset it.
const char* const kReceiverKeys[4] = {"frequencyReceiver", "widthReceiver", "gainReceiver", "smoothingReceiver"};
const char* const kReceiverTitles[4] = {"Frequency Receiver", "Width Receiver", "Gain Receiver", "Smoothing Receiver"};

void sendFloat(const Ref<OSCNode>& node, float value) {
    if (!node) return;
    auto msg = OSCMessage::createWithAddress(node->fullName());
    if (!msg) return;
    msg->addFloat(std::isfinite(value) ? value : 0.0f);
    node->dispatchMessage(msg);
}
}  // namespace

std::optional<std::string> aanames::cleanedName(const std::string& typed) {
    if (typed.empty()) {
        KXLog("\t\terr: an empty name was refused");
        return std::nullopt;
    }
    if (typed.find('/') != std::string::npos) {
        KXLog("\t\terr: the name \"%s\" holds a \"/\" and was refused", typed.c_str());
        return std::nullopt;
    }
    // From here the name is repaired and no longer refused: "Low#1" turns into "Low_1".
    std::string out = typed;
    bool changed = false;
    for (char& c : out)
        if (std::string_view("#*,?[]{}").find(c) != std::string_view::npos) {
            c = '_';
            changed = true;
        }
    if (changed) KXLog("\t\terr: the name \"%s\" became \"%s\"", typed.c_str(), out.c_str());
    return out;
}

// ---- AABiquadDS

Ref<AABiquadDS> AABiquadDS::createWithNode(const Ref<OSCNode>& node) {
    if (!node) return nullptr;
    auto ds = makeObject<AABiquadDS>();
    ds->node_ = node;
    ds->label_ = node->nodeName();
    ds->glLabel_ = KXGLStaticTextLabel::initWithString(ds->label_);
    ds->glLabel_->setPadding({4, 1});
    ds->glLabel_->setLocalToBackingBoundsMultiplier(2.0);
    ds->KXAudioBiquadFilter::setMode(2);
    ds->KXAudioBiquadFilter::setFrequency(1000.0f);
    ds->KXAudioBiquadFilter::setWidth(0.5f);
    ds->KXAudioBiquadFilter::setGain(1.0f);
    for (auto& r : ds->receivers_) {
        r = FloatNodeReceiver::createWithSrc(kNoSource, false);
        r->setEchoAllowed(false);
        r->setDelegate(ds);
    }
    return ds;
}

void AABiquadDS::prepareToBeDeleted() {
    // The exchange lets only the first caller through; from here on audio passes and received
    // values are ignored.
    if (deleted_.exchange(true)) return;
    // An inspected filter is held by its inspector, so it is alive here.
    if (inspected())
        if (auto self = std::dynamic_pointer_cast<Object>(weak_from_this().lock()))
            AABiquadDSInspector::instance()->uninspectThisObject(self);
    for (auto& r : receivers_)
        if (r) r->prepareToBeDeleted();
    // Locks nodeLock_ itself, so it has to stay outside the block below: the mutex is not
    // recursive.
    setBiquadNode(nullptr);
    {
        std::lock_guard guard(nodeLock_);
        delegate_.reset();
    }
    KXAudioBiquadFilter::prepareToBeDeleted();
}

Ref<KXAudioBuffer> AABiquadDS::processedAudioBuffer(const Ref<KXAudioBuffer>& buffer) {
    if (deleted()) return nullptr;
    auto filtered = KXAudioBiquadFilter::processedAudioBuffer(buffer);
    if (!filtered) return nullptr;
    // Kept below 1, since a factor of 1 would hold a risen peak in place for good.
    const float s = std::clamp(smoothing(), 0.0f, 0.9999f);
    const float old = peak();
    // A filtered peak of 0.1 at gain 1 gives a level of 0.5 and a p of 0.25, while a peak of 0.2
    // already reaches 1.
    float level = 5.0f * filtered->computePeak();
    float p = level * level * gain();
    if (!std::isfinite(p)) p = 0.0f;
    p = std::clamp(p, 0.0f, 1.0f);
    if (p > displayPeak()) displayPeak_.store(p);
    // With smoothing 0.6, an old peak of 1 and a p of 0.25, the peak falls to 0.6 + 0.1 = 0.7.
    peak_.store(p >= old ? p : old * s + p * (1.0f - s));
    updatePublishedDataSourceValue();
    return filtered;
}

void AABiquadDS::updatePublishedDataSourceValue() { sendFloat(biquadNode(), peak()); }

void AABiquadDS::tellDelegate() {
    std::shared_ptr<AABiquadDSDelegate> d;
    {
        std::lock_guard guard(nodeLock_);
        d = delegate_.lock();
    }
    // Called after the lock is released, because the delegate may ask for label() or biquadNode(),
    // which lock the same mutex.
    if (d) d->biquadDSNeedsLayout(*this);
}

void AABiquadDS::setFrequency(float frequency) {
    if (deleted()) return;
    KXAudioBiquadFilter::setFrequency(frequency);
    tellDelegate();
}
void AABiquadDS::setWidth(float width) {
    if (deleted()) return;
    KXAudioBiquadFilter::setWidth(width);
    tellDelegate();
}
void AABiquadDS::setGain(float gain) { KXAudioBiquadFilter::setGain(gain); }
void AABiquadDS::setSmoothing(float smoothing) { smoothing_.store(smoothing); }

Ref<OSCNode> AABiquadDS::biquadNode() const {
    std::lock_guard guard(nodeLock_);
    return node_.lock();
}

void AABiquadDS::setBiquadNode(const Ref<OSCNode>& node) {
    Ref<OSCNode> old;
    {
        std::lock_guard guard(nodeLock_);
        old = node_.lock();
        if (old == node) return;
        node_ = node;
    }
    // Only clearing the node takes the old one's name to the address space; swapping in another
    // node leaves the address space alone.
    if (!node && old) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, old->fullName());
}

std::string AABiquadDS::nodeName() const {
    auto node = biquadNode();
    return node ? node->nodeName() : std::string();
}

bool AABiquadDS::setNodeName(const std::string& name) {
    auto node = biquadNode();
    // The node decides first: if it is gone or refuses the name, the label keeps its old text.
    if (!node || !node->setNodeName(name)) return false;
    {
        std::lock_guard guard(nodeLock_);
        label_ = name;
        if (glLabel_) glLabel_->setString(name);
    }
    tellDelegate();
    return true;
}

Ref<KXGLStaticTextLabel> AABiquadDS::label() const {
    std::lock_guard guard(nodeLock_);
    return glLabel_;
}

std::string AABiquadDS::labelText() const {
    std::lock_guard guard(nodeLock_);
    return label_;
}

Ref<FloatNodeReceiver> AABiquadDS::receiverAtIndex(int index) const {
    return index >= 0 && index < 4 ? receivers_[index] : nullptr;
}

void AABiquadDS::setDelegate(const std::shared_ptr<AABiquadDSDelegate>& delegate) {
    std::lock_guard guard(nodeLock_);
    delegate_ = delegate;
}

void AABiquadDS::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    const std::string t = description + " -> Filter '" + nodeName() + "'";
    for (int i = 0; i < 4; ++i)
        if (receivers_[i]) receivers_[i]->setReceiverDescription(t + " -> " + kReceiverTitles[i]);
}

void AABiquadDS::floatReceiverValueReceived(FloatNodeReceiver* receiver, double v) {
    if (deleted()) return;
    // Receivers are told apart by identity. The frequency is 20 * 10^(3v), so a v of 0, 0.5 and 1
    // gives 20, about 632 and 20000 Hz; width and gain run linearly from 0 to 4.
    if (receiver == receivers_[0].get())
        setFrequency(float(std::pow(10.0, 3 * v + std::log10(20.0))));
    else if (receiver == receivers_[1].get())
        setWidth(float(4 * v));
    else if (receiver == receivers_[2].get())
        setGain(float(4 * v));
    else if (receiver == receivers_[3].get())
        setSmoothing(float(v));
}

Value AABiquadDS::createSnapshot() {
    Value snap = Value::dictionary(
        {{"frequency", frequency()}, {"width", width()}, {"gain", gain()}, {"smoothing", smoothing()}});
    for (int i = 0; i < 4; ++i)
        if (receivers_[i] && !receivers_[i]->defaultState())
            snap.set(kReceiverKeys[i], receivers_[i]->createSnapshot());
    if (biquadNode()) snap.set("nodeName", nodeName());
    return snap;
}

void AABiquadDS::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // A missing setting keeps its current value, while a missing receiver below is reset, because
    // createSnapshot leaves out receivers in their default state.
    if (snap.has("frequency")) setFrequency(float(snap["frequency"].toDouble()));
    if (snap.has("width")) setWidth(float(snap["width"].toDouble()));
    if (snap.has("gain")) setGain(float(snap["gain"].toDouble()));
    if (snap.has("smoothing")) setSmoothing(float(snap["smoothing"].toDouble()));
    for (int i = 0; i < 4; ++i) {
        if (!receivers_[i]) continue;
        if (snap.has(kReceiverKeys[i]))
            receivers_[i]->loadSnapshot(snap[kReceiverKeys[i]]);
        else
            receivers_[i]->resetToDefault();
    }
    // The stored name gets the same check as a typed one, so an empty name or one with a slash
    // leaves the node's name as it is.
    if (snap.has("nodeName"))
        if (auto name = aanames::cleanedName(snap["nodeName"].toString())) setNodeName(*name);
}

// ---- AAFFTDS

Ref<AAFFTDS> AAFFTDS::initWithNodes(const Ref<OSCNode>& freq, const Ref<OSCNode>& freqMag,
                                    const Ref<OSCNode>& fftDiff) {
    auto ds = makeObject<AAFFTDS>();
    ds->nodes_[0] = freq;
    ds->nodes_[1] = freqMag;
    ds->nodes_[2] = fftDiff;
    return ds;
}

void AAFFTDS::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    {
        std::lock_guard guard(nodeLock_);
        for (auto& n : nodes_) n.reset();
    }
    history_->lockRemoveAllObjects();
    KXAudioFFT::prepareToBeDeleted();
}

// Sums how far the newest vector, h[0], and the one before it, h[1], lie from the recent history,
// scaled by the spread of the differences. Fewer than three vectors give 0.
float AAFFTDS::fftDelta(const std::vector<Ref<KXFFTCompareVector>>& h) {
    const size_t n = h.size();
    if (n < 3) return 0.0f;
    auto sim = [](const Ref<KXFFTCompareVector>& a, const Ref<KXFFTCompareVector>& b) {
        return (a && b) ? a->similiarityToResults(b) : 1.0f;
    };
    float largest[4] = {0, 0, 0, 0}, smallest[4] = {1, 1, 1, 1};
    std::vector<float> d(n);
    for (size_t k = 0; k < n; ++k) {
        d[k] = 1.0f - sim(h[0], h[k]);
        // A new difference replaces the lowest of the four largest and the highest of the four
        // smallest, so a single outlier has only a quarter of the weight in hi or lo.
        float* lo = std::min_element(largest, largest + 4);
        if (d[k] > *lo) *lo = d[k];
        float* hi = std::max_element(smallest, smallest + 4);
        if (d[k] < *hi) *hi = d[k];
    }
    const float hi = (largest[0] + largest[1] + largest[2] + largest[3]) / 4.0f;
    float lo = (smallest[0] + smallest[1] + smallest[2] + smallest[3]) / 4.0f;
    float range;
    // Equal ends would mean dividing by 0, so the differences are then used unscaled. Otherwise
    // the range is at least 0.25, which keeps slight changes small: with hi 0.1 and lo 0, a
    // difference of 0.1 becomes 0.4 and adds 0.2.
    if (hi == lo) {
        lo = 0.0f;
        range = 1.0f;
    } else {
        range = std::max(hi - lo, 0.25f);
    }
    float sum = 0.0f;
    for (size_t k = 0; k < std::min<size_t>(n, 30); ++k) {
        sum += 0.5f * (d[k] - lo) / range;
        // At k = 0 there is no h[k - 1], so the pair counts as identical.
        const float s = k == 0 ? 1.0f : sim(h[1], h[k - 1]);
        sum += 0.5f * (1.0f - s - lo) / range;
    }
    const float value = sum / 29.0f;
    return std::isfinite(value) ? value : 0.0f;
}

void AAFFTDS::updatePublishedDataSourceValuesWithResults(const Ref<KXFFTResults>& r) {
    if (deleted_.load() || !r) return;
    Ref<OSCNode> nodes[3];
    {
        std::lock_guard guard(nodeLock_);
        for (int i = 0; i < 3; ++i) nodes[i] = nodes_[i].lock();
    }
    const float sr = r->sampleRate();
    auto vector = KXFFTCompareVector::createFromResults(r);
    std::vector<Ref<KXFFTCompareVector>> h;
    // Inserting, trimming and copying under one write lock gives fftDelta a list with this pass's
    // vector at index 0 and at most kHistory entries, which it reads without the lock.
    history_->writeLocked([&] {
        history_->insertObject(vector, 0);
        while (history_->count() > kHistory) history_->takeObjectAtIndex(long(history_->count()) - 1);
        h = history_->createArrayCopy();
    });
    float values[3];
    // At 44100 Hz a peak at 11025 Hz gives 0.5; a rate of 0 gives 0 instead of a division by it.
    values[0] = sr > 0 ? r->peakFrequency() / (sr * 0.5f) : 0.0f;
    values[1] = r->overallEnergy();
    values[2] = fftDelta(h);
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(values[i])) values[i] = 0.0f;
        // Stored even when the node is gone, in which case sendFloat does nothing.
        lastValues_[i].store(values[i]);
        sendFloat(nodes[i], values[i]);
    }
}
