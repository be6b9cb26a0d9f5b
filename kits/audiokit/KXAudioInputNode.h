#pragma once
// Where audio enters the graph: the source's thread pushes each block into the node, which
// pushes it into every connection. Input nodes are registered under unique names.

#include "kits/audiokit/KXAudioRegisteredNode.h"

inline constexpr const char* KXAudioInputNodeArrayChangedNotification = "KXAudioInputNodeArrayChangedNotification";

class KXAudioInputNode : public KXAudioRegisteredNode, public KXAudioConnectionSenderProtocol {
public:
    // nullptr for an empty name or one a registered input node has.
    static Ref<KXAudioInputNode> initWithName(const std::string& name, int64_t type);
    static Ref<KXAudioInputNode> initWithName(const std::string& name, int64_t type, const Value& userInfo);

    static std::string defaultInputName();
    static void setDefaultInputName(const std::string& name);
    static Ref<KXAudioInputNode> defaultInputNode();
    static std::vector<std::string> availableAudioInputNames();
    // Empty when nothing matches.
    static std::vector<std::string> inputNamesMatchingType(int64_t mask);
    static std::vector<Ref<KXAudioInputNode>> inputNodesMatchingType(int64_t mask);
    static Ref<KXAudioInputNode> findInputNamed(const std::string& name);
    static Ref<KXAudioInputNode> findInputWithUniqueID(const std::string& uid);
    static std::string uniqueInputNameBasedOnString(const std::string& base);

    void setName(const std::string& name);
    void setAudioStreamBasicDescription(const AudioStreamBasicDescription& d) override;

    bool addConnection(const Ref<KXAudioConnection>& connection);
    Ref<KXAudioConnection> createConnection();
    void removeConnection(const Ref<KXAudioConnection>& connection);
    // On the producer's thread: hands the block to every connection. Allocates nothing.
    void pushAudioBufferList(const Ref<KXAudioBufferList>& buffer);

    void audioConnectionChanged(KXAudioConnection*) override {}
    void audioConnectionWillBeDisconnected(KXAudioConnection* connection) override;
    void audioConnectionIsReadyForMoreData(KXAudioConnection*, KXAudioBufferList*) override {}

    std::string description() const override;
    void prepareToBeDeleted() override;

protected:
    KXAudioInputNode() = default;
    friend struct ::ObjectFactory;
    Registry& registry() const override;

private:
    void configure(const Ref<KXAudioConnection>& c, bool layoutFirst);
    Ref<KXAudioConnectionSenderProtocol> asSender();
};
