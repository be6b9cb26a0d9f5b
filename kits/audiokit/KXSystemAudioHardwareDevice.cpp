/*
 * Drives one hardware device. A refresh asks the backend for the device's data, rebuilds buffers
 * and formats and brings the nodes up to date; start() registers ioProc(), which from then on
 * moves audio between the device's buffers and the nodes. Changes of rate, buffer size or
 * description stop I/O first and restart it afterwards, since ioProc() reads the buffers and raw
 * node pointers without a lock. stateLock_ puts these operations in sequence and is recursive
 * because they call one another.
 */
#include "kits/audiokit/KXSystemAudioHardwareDevice.h"

#include <cstdio>
#include <cstring>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
// Matches by prefix: an entry "USB" covers "USB Audio" but not "My USB". An empty entry covers
// every name.
bool ignored(const std::string& name, const std::vector<std::string>& list) {
    for (auto& entry : list)
        if (name.rfind(entry, 0) == 0) return true;
    return false;
}
}  // namespace

KXSystemAudioHardwareDevice::KXSystemAudioHardwareDevice(uint32_t deviceID)
    : backend_(AudioDeviceBackend::current()), deviceID_(deviceID) {}

Ref<KXSystemAudioHardwareDevice> KXSystemAudioHardwareDevice::createWithAudioDeviceID(uint32_t deviceID) {
    auto d = makeObject<KXSystemAudioHardwareDevice>(deviceID);
    d->refreshDescriptionWithIgnoreList(nullptr);
    return d;
}

Ref<KXSystemAudioHardwareDevice> KXSystemAudioHardwareDevice::createWithAudioDeviceIDWithIgnoreList(
    uint32_t deviceID, const std::vector<std::string>& ignore) {
    auto d = makeObject<KXSystemAudioHardwareDevice>(deviceID);
    // The refresh returns false for a device without data, without a name or on the list; such a
    // device gets no nodes and no listener.
    d->ignoreDevice_ = !d->refreshDescriptionWithIgnoreList(&ignore);
    if (!d->ignoreDevice_) {
        // A strong reference in the callback would keep the device alive for as long as the
        // backend holds the listener. It is locked only on the main queue, where the device may
        // already be gone.
        WeakRef<KXSystemAudioHardwareDevice> weak = d;
        d->listener_ = d->backend_->addListener([weak, deviceID](AudioDeviceBackend::Change change, uint32_t id) {
            if (id != deviceID || change != AudioDeviceBackend::Change::volume) return;
            dispatch::main()->async([weak] {
                if (auto self = weak.lock()) self->refreshVolumeLevel();
            });
        });
    }
    return d;
}

void KXSystemAudioHardwareDevice::refreshDescription() { refreshDescriptionWithIgnoreList(nullptr); }

bool KXSystemAudioHardwareDevice::refreshDescriptionWithIgnoreList(const std::vector<std::string>* ignore) {
    if (deleted()) return false;
    std::lock_guard state(stateLock_);
    const bool wasRunning = isRunning();
    // I/O has to stop before the buffers are replaced. The early returns below leave it stopped;
    // refreshDeviceSettings() and setDeviceBufferSize() therefore check isRunning() afterwards and
    // start it themselves.
    if (wasRunning) stop();
    std::optional<AudioDeviceInfo> info = backend_->deviceInfo(deviceID_);
    if (!info || info->name.empty()) {
        KXLog("\t\terror getting device name");
        setNames("Untitled Audio Hardware", info ? info->uid : "");
        return false;
    }
    // Names come from outside: keep them to the first NUL and to 63 bytes, as the name buffer does.
    std::string name = info->name.substr(0, std::min<size_t>(info->name.find('\0'), 63));
    if (ignore && ignored(name, *ignore)) {
        setNames(name, info->uid);
        return false;
    }
    setNames(name, info->uid);
    bufferSize_.store(static_cast<int32_t>(info->bufferFrameSize));
    const uint32_t frames = info->bufferFrameSize;
    numInputBuffers_ = info->inputChannels ? 1 : 0;
    numOutputBuffers_ = info->outputChannels ? 1 : 0;
    inputFormat_ = info->inputChannels ? audio::floatDescription(info->sampleRate, info->inputChannels)
                                       : AudioStreamBasicDescription{};
    outputFormat_ = info->outputChannels ? audio::floatDescription(info->sampleRate, info->outputChannels)
                                         : AudioStreamBasicDescription{};
    // A direction without channels gets a null buffer, and ioProc() takes that as the sign to skip
    // it.
    inputBuffer_ = info->inputChannels ? KXAudioBufferList::createWithFrameCapacity(frames, inputFormat_) : nullptr;
    outputBuffer_ = info->outputChannels ? KXAudioBufferList::createWithFrameCapacity(frames, outputFormat_) : nullptr;
    ioBuffer_ = info->outputChannels ? KXAudioBufferList::createWithFrameCapacity(frames, outputFormat_) : nullptr;
    allowsVolumeControl_.store(info->outputChannels && info->volumeSettable);
    volume_.store(info->outputChannels ? info->volume : 1.0);
    auto self = selfRef<KXSystemAudioHardwareDevice>();
    // Node buffer sizes are in bytes, not frames: 512 frames of 8 bytes each give 4096.
    auto setup = [&](const Ref<KXAudioRegisteredNode>& node, uint32_t bytes, const AudioStreamBasicDescription& d) {
        node->setBufferSize(bytes);
        node->setAudioStreamBasicDescription(d);
        node->setAudioChannelLayout(nullptr);  // the device layer reports no layout
        node->setAudioDeviceID(deviceID_);
        node->setUIDString(info->uid);
        node->setDelegate(self);
    };
    Ref<KXAudioInputNode> in, io;
    Ref<KXAudioOutputNode> out;
    {
        // Nodes are made once and kept over later refreshes, so the graph can stay attached to
        // them, and their names do not follow a renamed device. A node whose direction has lost
        // its channels also stays, but setup passes it by.
        std::lock_guard guard(propLock_);
        if (info->inputChannels && !inputNode_)
            inputNode_ = KXAudioInputNode::initWithName(KXAudioInputNode::uniqueInputNameBasedOnString(name), 1);
        if (info->outputChannels && !outputNode_)
            outputNode_ = KXAudioOutputNode::initWithName(KXAudioOutputNode::uniqueOutputNameBasedOnString(name), 1);
        if (info->outputChannels && !ioNode_)
            ioNode_ =
                KXAudioInputNode::initWithName(KXAudioInputNode::uniqueInputNameBasedOnString("Audio To: " + name), 2);
        in = inputNode_;
        out = outputNode_;
        io = ioNode_;
    }
    if (in && info->inputChannels) setup(in, frames * inputFormat_.mBytesPerFrame, inputFormat_);
    if (out && info->outputChannels) {
        setup(out, frames * outputFormat_.mBytesPerFrame, outputFormat_);
        out->setSupportsDeviceVolume(allowsVolumeControl());
    }
    if (io && info->outputChannels) setup(io, frames * outputFormat_.mBytesPerFrame, outputFormat_);
    // Raw pointers spare ioProc() the propLock_ that the getters take. The references held in the
    // node members keep the nodes alive.
    rtInput_ = in.get();
    rtOutput_ = out.get();
    rtLoopback_ = io.get();
    if (wasRunning) start();
    return true;
}

void KXSystemAudioHardwareDevice::refreshDeviceSettings() {
    if (deleted() || ignoreDevice_) return;
    std::lock_guard state(stateLock_);
    std::optional<AudioDeviceInfo> info = backend_->deviceInfo(deviceID_);
    if (!info) return;
    bufferSize_.store(static_cast<int32_t>(info->bufferFrameSize));
    const double current = info->sampleRate;
    const double preferred = preferredSampleRate_.load();
    // Noted before the stop below, because the refresh would then find the device stopped and not
    // restart it. Without a rate change the refresh restarts I/O itself, and the last check starts
    // nothing twice.
    const bool wasRunning = isRunning();
    // Zero means that no rate was asked for. With 44100 in force and 48000 preferred, I/O stops
    // and 48000 is written; if that fails, the refresh below describes whatever rate the backend
    // then reports.
    if (preferred > 0 && preferred != current) {
        KXLog("\t\tcomparing device nominal sample rate from %0.2f to %0.2f on %s", current, preferred,
              deviceName().c_str());
        stop();
        if (!backend_->setNominalSampleRate(deviceID_, preferred)) {
            KXLog("\t\tcould not set device nominal sample rate from %0.2f to %0.2f on %s", current, preferred,
                  deviceName().c_str());
        }
    }
    // Rebuild the buffers and the node descriptions (all channels of every stream) for the rate now in force.
    refreshDescriptionWithIgnoreList(nullptr);
    if (wasRunning && !isRunning()) start();
}

// Only takes over the value the backend reports, without writing it back. A device that cannot be
// read keeps its last volume.
void KXSystemAudioHardwareDevice::refreshVolumeLevel() {
    if (deleted()) return;
    if (auto info = backend_->deviceInfo(deviceID_)) volume_.store(info->volume);
}

void KXSystemAudioHardwareDevice::setDeviceSampleRate(double rate) {
    if (deleted() || ignoreDevice_ || rate < 1) return;
    std::lock_guard state(stateLock_);
    // Stored even if the rate is already current, so that a later refreshDeviceSettings() can
    // bring the device back to it after a change from elsewhere.
    preferredSampleRate_.store(rate);
    auto info = backend_->deviceInfo(deviceID_);
    if (!info || info->sampleRate == rate) return;  // the rate is current: the device keeps running
    refreshDeviceSettings();                        // stops, writes, restarts a running device
}

void KXSystemAudioHardwareDevice::setDeviceBufferSize(int64_t frames) {
    if (deleted() || ignoreDevice_ || frames < 256) return;
    std::lock_guard state(stateLock_);
    auto info = backend_->deviceInfo(deviceID_);
    if (!info || info->bufferFrameSize == frames) return;
    // Faster rates get more frames so that a cycle lasts about as long: a request for 512 stays
    // 512 at 48000, becomes 1024 at 96000 and 2048 at 192000. The limits are exclusive, so 96000
    // itself only doubles.
    int64_t scaled = info->sampleRate > 96000 ? frames * 4 : info->sampleRate > 48000 ? frames * 2 : frames;
    preferredBufferSize_.store(scaled);
    const bool wasRunning = isRunning();
    stop();
    if (!backend_->setBufferFrameSize(deviceID_, static_cast<uint32_t>(scaled)))
        KXLog("\t\terror AudioObjectGetPropertyData bufferFrameSizeAddress");
    refreshDescription();
    if (wasRunning && !isRunning()) start();
}

void KXSystemAudioHardwareDevice::setVolume(double volume) {
    if (deleted() || ignoreDevice_ || !allowsVolumeControl()) return;
    if (!backend_->setVolume(deviceID_, static_cast<float>(volume)))
        KXLog("\t\terr: could not set output volume to %f", volume);
    volume_.store(volume);
    if (auto out = outputNode()) out->setDeviceVolume(volume);
}

void KXSystemAudioHardwareDevice::audioOutputNodeDeviceVolumeChanged(const Ref<KXAudioOutputNode>& node) {
    if (deleted() || !node) return;
    setVolume(node->deviceVolume());
}

// I/O follows the connections of the input and output nodes; the loopback node is not counted, so
// connecting to it alone does not start the device. running_ changes only at the end of a start or
// stop, so the waiting flags mark one in progress. A connection that arrives from another thread
// during a stop still calls start(), which waits on stateLock_ until the stop is done.
void KXSystemAudioHardwareDevice::audioNodeChanged(KXAudioNode*) {
    if (deleted()) return;
    size_t count = 0;
    if (auto in = inputNode()) count += in->connectionCount();
    if (auto out = outputNode()) count += out->connectionCount();
    if (count == 0) {
        if (!isRunning() && waitingToStart_.load()) return;
        waitingToStop_.store(true);
        stop();
        waitingToStop_.store(false);
    } else {
        if (isRunning() && !waitingToStop_.load()) return;
        waitingToStart_.store(true);
        start();
        waitingToStart_.store(false);
    }
}

void KXSystemAudioHardwareDevice::start() {
    if (deleted()) return;
    std::lock_guard state(stateLock_);
    if (isRunning()) return;
    if (outputBuffer_) outputBuffer_->eraseData();
    // The callback holds a bare this, so I/O must be stopped before the object goes away. An
    // identifier of 0 means that the start failed, and running_ stays false.
    ioProcID_ =
        backend_->startIO(deviceID_, [this](const AudioBufferList* in, const AudioTimeStamp& it, AudioBufferList* out,
                                            const AudioTimeStamp& ot) { ioProc(in, it, out, ot); });
    if (!ioProcID_) {
        KXLog("\t\terror: %d at AudioDeviceStart()", -1);
        return;
    }
    running_.store(true);
}

void KXSystemAudioHardwareDevice::stop() {
    if (deleted()) return;
    std::lock_guard state(stateLock_);
    if (!isRunning()) return;
    if (!backend_->stopIO(deviceID_, ioProcID_)) KXLog("\t\terror: %d at AudioDeviceStop()", -1);
    ioProcID_ = 0;
    running_.store(false);
}

void KXSystemAudioHardwareDevice::ioProc(const AudioBufferList* input, const AudioTimeStamp& inputTime,
                                         AudioBufferList* output, const AudioTimeStamp& outputTime) {
    if (input && rtInput_ && inputBuffer_ && rtInput_->connectionCount() > 0) {
        inputBuffer_->complexOverWriteDataFromAudioBufferList(input);
        inputBuffer_->setHostTimeStamp(inputTime.mHostTime);
        inputBuffer_->setHostSampleTimeStamp(inputTime.mSampleTime);
        rtInput_->pushAudioBufferList(inputBuffer_);
    }
    if (output && outputBuffer_) {
        const bool render = rtOutput_ && rtOutput_->connectionCount() > 0;
        if (render) {
            for (AudioBuffer& b : output->mBuffers)
                if (b.mData) std::memset(b.mData, 0, b.mDataByteSize);
            // Connections are mixed into this buffer, so it has to begin as silence; otherwise the
            // last cycle would sound again underneath.
            outputBuffer_->eraseData();
            outputBuffer_->setHostTimeStamp(outputTime.mHostTime);
            outputBuffer_->setHostSampleTimeStamp(outputTime.mSampleTime);
            rtOutput_->writeToAudioBufferList(outputBuffer_.get());
            outputBuffer_->overWriteDataToAudioBufferList(output);
        }
        // What the device played goes on to its loopback node.
        if (rtLoopback_ && ioBuffer_ && rtLoopback_->connectionCount() > 0) {
            // With only the input connected the device still runs, and the loopback node then gets
            // silence with current time stamps instead of an earlier cycle.
            if (render)
                ioBuffer_->overWriteDataFromAudioBufferList(outputBuffer_->audioBufferList());
            else
                ioBuffer_->eraseData();
            ioBuffer_->setHostTimeStamp(outputTime.mHostTime);
            ioBuffer_->setHostSampleTimeStamp(outputTime.mSampleTime);
            rtLoopback_->pushAudioBufferList(ioBuffer_);
        }
    }
}

std::string KXSystemAudioHardwareDevice::verboseDescriptionString() const {
    std::string s = KXSystemAudioDevice::verboseDescriptionString();
    char buf[64];
    auto insertAfter = [&](const char* title, int n) {
        size_t at = s.find(title);
        if (at == std::string::npos) return;
        size_t line = s.find("\t\t\tbuffer size:", at);
        if (line == std::string::npos) return;
        line = s.find('\n', line) + 1;
        std::snprintf(buf, sizeof buf, title[2] == 'I' ? "\t\t\tnumInputBuffers: %d\n" : "\t\t\tnumOutputBuffers: %d\n",
                      n);
        s.insert(line, buf);
    };
    insertAfter("\t\tInput Configuration:\n", numInputBuffers_);
    insertAfter("\t\tOutput Configuration:\n", numOutputBuffers_);
    return s;
}

std::string KXSystemAudioHardwareDevice::description() const {
    return "<KXSystemAudioHardwareDevice " + deviceName() + " - " + UIDString() + ">";
}

void KXSystemAudioHardwareDevice::prepareToBeDeleted() {
    if (deleted()) return;
    // Must precede the base call, as stop() does nothing on a deleted object. A volume notice that
    // arrives before the listener is removed ends in refreshVolumeLevel(), which checks deleted().
    stop();
    KXSystemAudioDevice::prepareToBeDeleted();
    if (listener_) backend_->removeListener(listener_);
    listener_ = 0;
}
