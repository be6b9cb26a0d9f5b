#include "kits/audiokit/KXAudioOutputNode.h"

#include <chrono>

#include "platform/audio/RealtimeLog.h"
#include "platform/foundation/Log.h"

namespace {
KXAudioRegisteredNode::Registry& outputRegistry() {
    // Never destroyed: nodes that statics own (the default device manager) leave it at exit,
    // after the function-local statics made later than them are gone.
    static auto* r = new KXAudioRegisteredNode::Registry(KXAudioOutputNodeArrayChangedNotification);
    return *r;
}
std::mutex defaultLock;
std::string& defaultName() {
    static std::string n;
    return n;
}
Ref<KXAudioOutputNode> asOutput(const Ref<KXAudioRegisteredNode>& n) {
    return std::dynamic_pointer_cast<KXAudioOutputNode>(n);
}
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
std::atomic<KXAudioOutputNode::TimeSource> timeSource{&steadySeconds};
double seconds() { return timeSource.load(std::memory_order_relaxed)(); }
}  // namespace

KXAudioRegisteredNode::Registry& KXAudioOutputNode::registry() const { return outputRegistry(); }

void KXAudioOutputNode::setRenderTimeSource(TimeSource source) { timeSource.store(source ? source : &steadySeconds); }

Ref<KXAudioOutputNode> KXAudioOutputNode::initWithName(const std::string& name, int64_t type) {
    return initWithName(name, type, Value());
}

Ref<KXAudioOutputNode> KXAudioOutputNode::initWithName(const std::string& name, int64_t type, const Value& userInfo) {
    if (name.empty() || findOutputNamed(name)) return nullptr;
    auto n = makeObject<KXAudioOutputNode>();
    n->type_ = type;
    outputRegistry().add(n);
    n->storeName(name);
    if (!userInfo.isNull()) n->setUserInfo(userInfo);
    outputRegistry().post(n);
    return n;
}

std::string KXAudioOutputNode::defaultOutputName() {
    std::lock_guard guard(defaultLock);
    return defaultName();
}

void KXAudioOutputNode::setDefaultOutputName(const std::string& name) {
    std::lock_guard guard(defaultLock);
    defaultName() = name;
}

Ref<KXAudioOutputNode> KXAudioOutputNode::defaultOutputNode() {
    std::string name = defaultOutputName();
    if (name.empty() || name == kKXAudioDefaultOutputName) return nullptr;  // never refers to itself
    auto n = findOutputNamed(name);
    if (!n) KXLog("\t\tcould not find output node %s", name.c_str());
    return n;
}

std::vector<std::string> KXAudioOutputNode::availableAudioOutputNames() { return outputNamesMatchingType(1); }

std::vector<std::string> KXAudioOutputNode::outputNamesMatchingType(int64_t mask) {
    std::vector<std::string> out;
    for (auto& n : outputRegistry().matchingType(mask))
        if (auto name = n->name(); !name.empty()) out.push_back(name);
    return out;
}

std::vector<Ref<KXAudioOutputNode>> KXAudioOutputNode::outputNodesMatchingType(int64_t mask) {
    std::vector<Ref<KXAudioOutputNode>> out;
    for (auto& n : outputRegistry().matchingType(mask)) out.push_back(asOutput(n));
    return out;
}

Ref<KXAudioOutputNode> KXAudioOutputNode::findOutputNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    if (name == kKXAudioDefaultOutputName) return defaultOutputNode();
    return asOutput(outputRegistry().find(
        [&](const KXAudioRegisteredNode& n) { return n.name() == name || n.UIDString() == name; }));
}

double KXAudioOutputNode::systemDefaultSampleRate() {
    auto n = defaultOutputNode();
    return n ? n->audioStreamBasicDescription().mSampleRate : 48000.0;
}

std::string KXAudioOutputNode::uniqueOutputNameBasedOnString(const std::string& base) {
    if (base.empty()) return "";
    return KXAudioUniqueName(base, [](const std::string& s) { return findOutputNamed(s) != nullptr; });
}

void KXAudioOutputNode::setName(const std::string& name) {
    if (name.empty() || findOutputNamed(name)) return;
    storeName(name);
}

void KXAudioOutputNode::setAudioStreamBasicDescription(const AudioStreamBasicDescription& d) {
    KXAudioNode::setAudioStreamBasicDescription(d);
    for (const auto snap = connections_.snapshot(); auto& c : *snap) c->setOutputAudioStreamBasicDescription(d);
}

Ref<KXAudioBufferList> KXAudioOutputNode::abl() const {
    std::lock_guard guard(ablLock_);
    return abl_;
}

void KXAudioOutputNode::configure(const Ref<KXAudioConnection>& c) {
    c->setConvertFormatIfNeeded(true);
    c->setOutputBufferSize(bufferSize());
    c->setOutputAudioStreamBasicDescription(audioStreamBasicDescription());
    c->setOutputChannelLayout(audioChannelLayout());
    c->setTarget(std::static_pointer_cast<KXAudioConnectionTargetProtocol>(selfRef<KXAudioOutputNode>()));
}

bool KXAudioOutputNode::addConnection(const Ref<KXAudioConnection>& c) {
    if (objectDeleted() || !c || connections_.contains(c)) return false;
    configure(c);
    connections_.add(c);
    tellDelegate();
    return true;
}

Ref<KXAudioConnection> KXAudioOutputNode::createConnection() {
    auto c = KXAudioConnection::createConnection();
    configure(c);
    connections_.add(c);
    tellDelegate();
    return c;
}

void KXAudioOutputNode::removeConnection(const Ref<KXAudioConnection>& c) {
    if (!c) return;
    connections_.remove(c);
    tellDelegate();
}

double KXAudioOutputNode::budget() const {
    AudioStreamBasicDescription d = audioStreamBasicDescription();
    double perSecond = double(d.mBitsPerChannel / 8) * d.mChannelsPerFrame * d.mSampleRate;
    return perSecond > 0 ? bufferSize() / perSecond : 0.0;  // 0: no finite budget
}

void KXAudioOutputNode::writeToAudioBufferList(KXAudioBufferList* buffer) {
    if (objectDeleted() || !buffer) return;
    const double start = seconds();
    const double limit = budget();
    auto snapshot = connections_.snapshot();
    for (const auto& c : *snapshot) c->writeToAudioBufferList(buffer);
    const double took = seconds() - start;
    if (limit > 0 && took > limit) {
        overBudget_.fetch_add(1);
        rtlog::post("err: outputnode took %f seconds (> %f)", took, limit);
        for (const auto snap = connections_.snapshot(); const auto& c : *snap) c->clearBuffer();
    }
}

void KXAudioOutputNode::renderToLocalBuffer() {
    std::lock_guard guard(ablLock_);
    if (!abl_) {
        AudioStreamBasicDescription d = audioStreamBasicDescription();
        if (!d.mBytesPerFrame) return;
        abl_ = KXAudioBufferList::createWithFrameCapacity(bufferSize() / d.mBytesPerFrame, d, audioChannelLayout());
    }
    abl_->eraseData();
    writeToAudioBufferList(abl_.get());
}

bool KXAudioOutputNode::writeToAudioBufferListOnlyIfDataIsAvailable(KXAudioBufferList* buffer, bool) {
    if (objectDeleted() || !buffer) return false;
    auto snapshot = connections_.snapshot();
    for (const auto& c : *snapshot)
        if (c->maxReadAmount() < 6 * buffer->numberOfSamplesPerChannel()) return false;
    for (const auto& c : *snapshot) c->writeToAudioBufferList(buffer);
    return true;
}

uint32_t KXAudioOutputNode::maxReadAmount() const {
    if (objectDeleted()) return 0;
    bool any = false;
    uint32_t least = 0;
    for (const auto snap = connections_.snapshot(); const auto& c : *snap) {
        if (!c->enabled()) continue;
        uint32_t a = c->maxReadAmount();
        least = any ? std::min(least, a) : a;
        any = true;
    }
    return least;
}

Ref<KXAudioBufferList> KXAudioOutputNode::createAudioBufferListWithMaxFrameCount(uint32_t frames) {
    if (objectDeleted()) return nullptr;
    AudioStreamBasicDescription d = audioStreamBasicDescription();
    uint64_t limit = std::min<uint64_t>(uint64_t(frames) * d.mBytesPerFrame, bufferSize());
    auto snapshot = connections_.snapshot();
    for (const auto& c : *snapshot)
        if (c->enabled()) limit = std::min<uint64_t>(limit, c->maxReadAmount());
    if (limit == 0 || !d.mBytesPerFrame) return nullptr;
    Ref<KXAudioBufferList> result;
    for (const auto& c : *snapshot) {
        if (!c->enabled()) continue;
        if (!result)
            result = c->createOutputAudioBufferListWithMaxFrameCount(static_cast<uint32_t>(limit / d.mBytesPerFrame));
        else
            c->writeToAudioBufferList(result.get());
    }
    return result;
}

void KXAudioOutputNode::audioConnectionWillBeDisconnected(KXAudioConnection* connection) {
    if (objectDeleted() || !connection) return;
    if (connections_.remove(connection)) tellDelegate();
}

std::string KXAudioOutputNode::description() const { return "<KXAudioOutputNode " + name() + ">"; }

void KXAudioOutputNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard guard(ablLock_);
        abl_.reset();
    }
    KXAudioNode::prepareToBeDeleted();
    outputRegistry().remove(this);
    for (auto& c : connections_.takeAll()) c->targetWasDeleted();
    outputRegistry().post(nullptr);
}
