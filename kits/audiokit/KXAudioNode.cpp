#include "kits/audiokit/KXAudioNode.h"

#include "platform/foundation/Log.h"

Ref<KXAudioNode> KXAudioNode::make() { return makeObject<KXAudioNode>(); }

AudioStreamBasicDescription KXAudioNode::preferredStreamBasicDescriptionForChannelCount(uint32_t channels, float rate) {
    if (channels == 0) channels = 2;
    AudioStreamBasicDescription d = audio::floatDescription(rate == 0 ? 48000.0 : double(rate), channels);
    d.mFormatFlags = kAudioFormatFlagIsFloat;
    return d;
}

KXAudioNode::KXAudioNode() : userInfo_(Value::dictionary()) {
    const AudioStreamBasicDescription d = preferredStreamBasicDescriptionForChannelCount(0, 0);
    bufferSize_.store(d.mBytesPerFrame * preferredBufferSampleCount());
    desc_.store(d);
}

Ref<KXAudioChannelLayout> KXAudioNode::audioChannelLayout() const { return layout_.load(); }

void KXAudioNode::setAudioChannelLayout(const Ref<KXAudioChannelLayout>& layout) { layout_.store(layout); }

AudioStreamBasicDescription KXAudioNode::audioStreamBasicDescription() const { return desc_.load(); }

void KXAudioNode::setAudioStreamBasicDescription(const AudioStreamBasicDescription& d) { desc_.store(d); }

Value KXAudioNode::userInfo() const {
    std::lock_guard guard(lock_);
    return userInfo_;
}

void KXAudioNode::setUserInfo(const Value& info) {
    Value copy = Value::dictionary();
    if (info.isDictionary())
        for (const auto& [k, v] : info.asDictionary()) copy.set(k, v);
    {
        std::lock_guard guard(lock_);
        userInfo_ = copy;
    }
    KXLog("\t\tuser info now %s", copy.debugString().c_str());
}

Ref<KXAudioNodeDelegateProtocol> KXAudioNode::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

void KXAudioNode::setDelegate(const Ref<KXAudioNodeDelegateProtocol>& d) {
    std::lock_guard guard(lock_);
    delegate_ = d;
}

void KXAudioNode::tellDelegate() {
    if (auto d = delegate()) d->audioNodeChanged(this);
}
