/*
 * Holds the state that audio devices have in common and the text descriptions built from it. The
 * getters hand out copies taken under propLock_, so a caller can go on using a node while the
 * device's properties are being updated. The description methods go through those getters, and
 * teardown stops I/O before it passes the deletion on to the nodes.
 */
#include "kits/audiokit/KXSystemAudioDevice.h"

#include <cstdio>

Ref<KXSystemAudioDevice> KXSystemAudioDevice::create() { return makeObject<KXSystemAudioDevice>(); }

Ref<KXAudioInputNode> KXSystemAudioDevice::inputNode() const {
    std::lock_guard guard(propLock_);
    return inputNode_;
}
Ref<KXAudioOutputNode> KXSystemAudioDevice::outputNode() const {
    std::lock_guard guard(propLock_);
    return outputNode_;
}
Ref<KXAudioInputNode> KXSystemAudioDevice::ioNode() const {
    std::lock_guard guard(propLock_);
    return ioNode_;
}
std::string KXSystemAudioDevice::UIDString() const {
    std::lock_guard guard(propLock_);
    return uid_;
}
std::string KXSystemAudioDevice::deviceName() const {
    std::lock_guard guard(propLock_);
    return deviceName_;
}

void KXSystemAudioDevice::setNames(const std::string& name, const std::string& uid) {
    std::lock_guard guard(propLock_);
    deviceName_ = name;
    uid_ = uid;
}

std::string KXSystemAudioDevice::description() const {
    std::string name = deviceName(), uid = UIDString();
    if (name.empty() || uid.empty()) return "";
    return "<" + className() + " " + name + " - " + uid + ">";
}

// The title must bring its own newline, as the first field follows it directly. snprintf cuts the
// text at 511 characters; the two format lines are appended to the string afterwards and do not
// count towards that limit.
std::string KXSystemAudioDevice::nodeBlock(const char* title, const Ref<KXAudioNode>& node) {
    AudioStreamBasicDescription d = node->audioStreamBasicDescription();
    char buf[512];
    std::snprintf(
        buf, sizeof buf,
        "%s\t\t\tmSampleRate: %f\n\t\t\tmChannelsPerFrame: %d\n\t\t\tmFormatID: %d\n\t\t\tmFormatFlags: %d\n"
        "\t\t\tmBitsPerChannel: %d\n\t\t\tmBytesPerFrame: %d\n\t\t\tmBytesPerPacket: %d\n\t\t\tbuffer size: %d\n",
        title, d.mSampleRate, int(d.mChannelsPerFrame), int(d.mFormatID), int(d.mFormatFlags), int(d.mBitsPerChannel),
        int(d.mBytesPerFrame), int(d.mBytesPerPacket), int(node->bufferSize()));
    std::string s = buf;
    s += audio::isNonInterleaved(d) ? "\t\t\tformat is Non Interleaved\n" : "\t\t\tformat is Interleaved\n";
    s += audio::isFloat(d) ? "\t\t\tformat is Float\n" : "\t\t\tformat is Integer\n";
    return s;
}

std::string KXSystemAudioDevice::verboseDescriptionString() const {
    std::string name = deviceName();
    std::string s = name.empty() ? "Device: Untitled\n" : "Device: " + name + "\n";
    if (auto in = inputNode()) s += nodeBlock("\t\tInput Configuration:\n", in);
    if (auto out = outputNode()) s += nodeBlock("\t\tOutput Configuration:\n", out);
    return s;
}

void KXSystemAudioDevice::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Comes first because the hardware device's override returns at once when the object counts as
    // deleted.
    stop();
    Object::prepareToBeDeleted();
    Ref<KXAudioInputNode> in, io;
    Ref<KXAudioOutputNode> out;
    {
        std::lock_guard guard(propLock_);
        in = inputNode_;
        out = outputNode_;
        io = ioNode_;
    }
    // Called without propLock_: a node that reports back to its delegate can end up in the
    // getters, which lock this non-recursive mutex again.
    if (in) in->prepareToBeDeleted();
    if (out) out->prepareToBeDeleted();
    if (io) io->prepareToBeDeleted();
}
