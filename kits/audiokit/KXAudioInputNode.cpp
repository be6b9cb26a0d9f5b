#include "kits/audiokit/KXAudioInputNode.h"

namespace {
KXAudioRegisteredNode::Registry& inputRegistry() {
    // Never destroyed: nodes that statics own (the default device manager) leave it at exit,
    // after the function-local statics made later than them are gone.
    static auto* r = new KXAudioRegisteredNode::Registry(KXAudioInputNodeArrayChangedNotification);
    return *r;
}
std::mutex defaultLock;
std::string& defaultName() {
    static std::string n;
    return n;
}
Ref<KXAudioInputNode> asInput(const Ref<KXAudioRegisteredNode>& n) {
    return std::dynamic_pointer_cast<KXAudioInputNode>(n);
}
}  // namespace

KXAudioRegisteredNode::Registry& KXAudioInputNode::registry() const { return inputRegistry(); }

Ref<KXAudioInputNode> KXAudioInputNode::initWithName(const std::string& name, int64_t type) {
    return initWithName(name, type, Value());
}

Ref<KXAudioInputNode> KXAudioInputNode::initWithName(const std::string& name, int64_t type, const Value& userInfo) {
    if (name.empty() || findInputNamed(name)) return nullptr;
    auto n = makeObject<KXAudioInputNode>();
    n->type_ = type;
    inputRegistry().add(n);
    n->storeName(name);
    if (!userInfo.isNull()) n->setUserInfo(userInfo);
    inputRegistry().post(n);
    return n;
}

std::string KXAudioInputNode::defaultInputName() {
    std::lock_guard guard(defaultLock);
    return defaultName();
}

void KXAudioInputNode::setDefaultInputName(const std::string& name) {
    std::lock_guard guard(defaultLock);
    defaultName() = name;
}

Ref<KXAudioInputNode> KXAudioInputNode::defaultInputNode() {
    std::string name = defaultInputName();
    return name.empty() ? nullptr : findInputNamed(name);
}

std::vector<std::string> KXAudioInputNode::availableAudioInputNames() { return inputNamesMatchingType(1); }

std::vector<std::string> KXAudioInputNode::inputNamesMatchingType(int64_t mask) {
    std::vector<std::string> out;
    for (auto& n : inputRegistry().matchingType(mask))
        if (auto name = n->name(); !name.empty()) out.push_back(name);
    return out;
}

std::vector<Ref<KXAudioInputNode>> KXAudioInputNode::inputNodesMatchingType(int64_t mask) {
    std::vector<Ref<KXAudioInputNode>> out;
    for (auto& n : inputRegistry().matchingType(mask)) out.push_back(asInput(n));
    return out;
}

Ref<KXAudioInputNode> KXAudioInputNode::findInputNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    return asInput(inputRegistry().find([&](const KXAudioRegisteredNode& n) { return n.name() == name; }));
}

Ref<KXAudioInputNode> KXAudioInputNode::findInputWithUniqueID(const std::string& uid) {
    if (uid.empty()) return nullptr;
    return asInput(inputRegistry().find([&](const KXAudioRegisteredNode& n) { return n.UIDString() == uid; }));
}

std::string KXAudioInputNode::uniqueInputNameBasedOnString(const std::string& base) {
    if (base.empty()) return "";
    return KXAudioUniqueName(base, [](const std::string& s) { return findInputNamed(s) != nullptr; });
}

void KXAudioInputNode::setName(const std::string& name) {
    if (name.empty() || findInputNamed(name)) return;
    storeName(name);
}

void KXAudioInputNode::setAudioStreamBasicDescription(const AudioStreamBasicDescription& d) {
    KXAudioNode::setAudioStreamBasicDescription(d);
    for (const auto snap = connections_.snapshot(); auto& c : *snap) c->setInputAudioStreamBasicDescription(d);
}

Ref<KXAudioConnectionSenderProtocol> KXAudioInputNode::asSender() {
    return std::static_pointer_cast<KXAudioConnectionSenderProtocol>(selfRef<KXAudioInputNode>());
}

void KXAudioInputNode::configure(const Ref<KXAudioConnection>& c, bool layoutFirst) {
    const uint32_t size = bufferSize();
    c->setPrerollAmount(size);
    c->setInputBufferSize(size);
    if (layoutFirst) c->setInputChannelLayout(audioChannelLayout());
    c->setInputAudioStreamBasicDescription(audioStreamBasicDescription());
    if (!layoutFirst) c->setInputChannelLayout(audioChannelLayout());
    c->setUseInputTimeStamps(true);
    c->setSender(asSender());
}

bool KXAudioInputNode::addConnection(const Ref<KXAudioConnection>& c) {
    if (objectDeleted() || !c || connections_.contains(c)) return false;
    configure(c, false);
    connections_.add(c);
    tellDelegate();
    return true;
}

Ref<KXAudioConnection> KXAudioInputNode::createConnection() {
    if (objectDeleted()) return nullptr;
    auto c = KXAudioConnection::createConnection();
    configure(c, true);
    connections_.add(c);
    tellDelegate();
    return c;
}

void KXAudioInputNode::removeConnection(const Ref<KXAudioConnection>& c) {
    if (objectDeleted() || !c) return;
    connections_.remove(c);
    tellDelegate();
}

void KXAudioInputNode::pushAudioBufferList(const Ref<KXAudioBufferList>& buffer) {
    if (objectDeleted() || !buffer) return;
    auto snapshot = connections_.snapshot();
    for (const auto& c : *snapshot) c->pushNewBufferToTarget(buffer);
}

void KXAudioInputNode::audioConnectionWillBeDisconnected(KXAudioConnection* connection) {
    if (objectDeleted() || !connection) return;
    if (connections_.remove(connection)) tellDelegate();
}

std::string KXAudioInputNode::description() const { return "<KXAudioInputNode " + name() + ">"; }

void KXAudioInputNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    KXAudioNode::prepareToBeDeleted();
    setDelegate(nullptr);
    inputRegistry().remove(this);
    for (auto& c : connections_.takeAll()) c->senderWasDeleted();
    inputRegistry().post(nullptr);
}
