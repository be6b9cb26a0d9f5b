#pragma once
// Declared node classes without behaviour of their own: a splitter (an input connection and
// output connections that nothing fills) and a band-pass filter that behaves as a plain
// processing node.

#include "kits/audiokit/KXAudioProcessingNode.h"

class KXAudioInputSplitterNode : public KXAudioNode {
public:
    static Ref<KXAudioInputSplitterNode> make() { return makeObject<KXAudioInputSplitterNode>(); }
    Ref<KXAudioConnection> inputConnection() const { return nullptr; }
    std::vector<Ref<KXAudioConnection>> outputConnections() const { return {}; }

protected:
    KXAudioInputSplitterNode() = default;
    friend struct ::ObjectFactory;
};

class KXAudioBandpassFilterNode : public KXAudioProcessingNode {
public:
    static Ref<KXAudioBandpassFilterNode> make() { return makeObject<KXAudioBandpassFilterNode>(); }

protected:
    KXAudioBandpassFilterNode() = default;
    friend struct ::ObjectFactory;
};
