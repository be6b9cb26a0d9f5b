#pragma once
// Base of every node of the audio graph: a stream description, an optional channel layout, a
// buffer size in bytes, an enabled flag, user info and a delegate told when the node's
// connections change. Description and buffer size are read by audio threads without locking.

#include <atomic>
#include <mutex>

#include "kits/audiokit/KXAudioChannelLayout.h"
#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PublishedValue.h"
#include "platform/foundation/Value.h"

class KXAudioNode;

class KXAudioNodeDelegateProtocol {
public:
    virtual ~KXAudioNodeDelegateProtocol() = default;
    virtual void audioNodeChanged(KXAudioNode* node) = 0;
};

class KXAudioNode : public Object {
public:
    static Ref<KXAudioNode> make();
    static AudioStreamBasicDescription preferredStreamBasicDescriptionForChannelCount(uint32_t channels, float rate);
    static uint32_t preferredBufferSampleCount() { return 1024; }

    Ref<KXAudioChannelLayout> audioChannelLayout() const;
    virtual void setAudioChannelLayout(const Ref<KXAudioChannelLayout>& layout);
    AudioStreamBasicDescription audioStreamBasicDescription() const;
    virtual void setAudioStreamBasicDescription(const AudioStreamBasicDescription& d);
    uint32_t bufferSize() const { return bufferSize_.load(); }
    virtual void setBufferSize(uint32_t bytes) { bufferSize_.store(bytes); }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool e) { enabled_.store(e); }
    Value userInfo() const;
    void setUserInfo(const Value& info);
    // Held weakly: a device owns its nodes and is their delegate.
    Ref<KXAudioNodeDelegateProtocol> delegate() const;
    void setDelegate(const Ref<KXAudioNodeDelegateProtocol>& d);

protected:
    KXAudioNode();
    friend struct ::ObjectFactory;
    void tellDelegate();

private:
    std::atomic<bool> enabled_{true};
    mutable std::mutex lock_;  // user info, delegate
    // Published whole, so audio threads read them without locking.
    PublishedValue<Ref<KXAudioChannelLayout>> layout_;
    PublishedValue<AudioStreamBasicDescription> desc_;
    std::atomic<uint32_t> bufferSize_{0};
    Value userInfo_;
    std::weak_ptr<KXAudioNodeDelegateProtocol> delegate_;
};
