/*
 * Feeds frames and sound from an NDI client into the program. setUp() builds the client's
 * settings, the controller, an audio device, an input node and a play-through once, and starting
 * or stopping then only switches the client and the live tap. The client calls back as delegate:
 * video goes to the tap, and each usable audio block goes to the device and then to the node.
 * audioLock_ guards the node's remembered format, which stopSource() invalidates so that the next
 * start sets the node up again.
 */
#include "app/video_io/NDIInput.h"

#include <cstring>

#include "app/audio/KXAudioManager.h"
#include "app/audio/KXLiveAudioDevices.h"
#include "app/video_io/NDIInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "kits/audiokit/KXAudioBufferList.h"
#include "platform/foundation/Log.h"

namespace {
// A name of at most `bytes` bytes, cut at a character boundary.
std::string clampedName(const std::string& name, size_t bytes) {
    // A name within the limit returns here, so name[end] below is always a valid index.
    if (name.size() <= bytes) return name;
    size_t end = bytes;
    while (end > 0 && (uint8_t(name[end]) & 0xC0) == 0x80) --end;
    // Traced with a limit of 2 on "a" followed by a two-byte character (61 C3 A9): end starts on
    // the continuation byte A9 and steps back to C3, so "a" is kept and no half character remains.
    return name.substr(0, end);
}
}  // namespace

Ref<NDIInput> NDIInput::initWithServerName(const std::string& sourceName) {
    Ref<NDIInput> input = makeObject<NDIInput>(sourceName);
    // Kept out of the constructor because setUp() hands out references to the object itself, which
    // exist only once a shared owner does.
    input->setUp();
    return input;
}

void NDIInput::setUp() {
    std::string base = clampedName(deviceName(), kMaxNameBytes);
    if (base.size() != deviceName().size())
        KXLog("\t\terr: %s, the source name of %zu bytes is cut to %zu in the input's name",
              "-[NDIInput initWithServerName:]", deviceName().size(), base.size());
    // The name must be set before the audio device is created below, which takes JEXOName().
    setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(base));
    client_->setDelegate(this);
    // The client gets the full source name; the cut one serves only for the names made in this
    // program.
    client_->setServerName(deviceName());
    controller_.set(NDIInputController::initWithNDIInput(selfRef<NDIInput>()));

    face_ = liveaudio::sourceFace(selfRef<NDIInput>());
    Ref<KXNDIAudioDevice> device = KXNDIAudioDevice::createWithName(base, JEXOName(), face_);
    if (device) KXAudioManager::addDevice(device);
    audioDevice_.set(device);
    const std::string nodeName = KXAudioInputNode::uniqueInputNameBasedOnString(base);
    Ref<KXAudioInputNode> node = KXAudioInputNode::initWithName(nodeName, kAudioNodeType);
    inputNode_.set(node);
    Ref<KXAudioPlayThru> thru = KXAudioPlayThru::make();
    // The play-through looks the node up by name, so the node is created first.
    if (node) thru->setInputNodeByName(nodeName);
    playThru_.set(thru);
}

Ref<KXTapSend> NDIInput::makeTap(const std::string& name) {
    return KXTapSend::initWithNameNdiVidInPtr(name, selfRef<Object>());
}

bool NDIInput::startSource(const Ref<KXTapSend>& tap) {
    // Set before the client is enabled, so the very first frame already finds its tap.
    // stopSource() undoes the two in reverse.
    liveTap_.set(tap);
    client_->setEnabled(true);
    if (Ref<NDIInputController> c = controller()) c->refresh();
    return client_->enabled();
}

void NDIInput::stopSource() {
    client_->setEnabled(false);
    liveTap_.set(nullptr);
    {
        std::lock_guard guard(audioLock_);
        // Makes the next audio block set the node up again, even if its format is unchanged.
        audioFirstBuffer_ = false;
    }
    if (Ref<NDIInputController> c = controller()) c->refresh();
}

void NDIInput::setRGBFlag(bool rgb) { client_->setRGBFlag(rgb); }
bool NDIInput::rgbFlag() const { return client_->rgbFlag(); }

void NDIInput::clientHasNewVideoFrame(KXNDIClient* client) {
    if (deleted()) return;
    Ref<KXTapSend> tap = liveTap_.get();
    if (!tap) return;
    if (Ref<KXBuffer> buffer = client->allocSafelyGetBuffer()) {
        tap->setBuffer(buffer);
        published_.fetch_add(1);
    }
}

void NDIInput::clientHasNewAudioBufferList(KXNDIClient* client) {
    if (deleted()) return;
    Ref<KXNDIAudioDevice> device = audioDevice_.get();
    if (!device) return;
    // One call may stand for several waiting blocks, so the loop drains the client until it has
    // none.
    while (std::optional<ndiwire::AudioBlock> block = client->allocSafelyGetNewAudioBufferList()) {
        const uint32_t channels = uint32_t(block->channels), frames = uint32_t(block->samplesPerChannel);
        const AudioStreamBasicDescription format = audio::floatDescription(block->sampleRate, channels, true);
        Ref<KXAudioBufferList> list = KXAudioBufferList::createWithFrameCapacity(frames, format);
        AudioBufferList* abl = list ? list->audioBufferList() : nullptr;
        // The copy below needs one buffer per channel. A block whose list could not be made or has
        // another layout is dropped, and the loop goes on with the next.
        if (!abl || abl->mNumberBuffers() != channels) continue;
        for (uint32_t c = 0; c < channels; ++c) {
            AudioBuffer& b = abl->mBuffers[c];
            // Channels lie one after another: with 480 frames, channel 1 starts at element 480 and
            // takes 1920 bytes. The minimum keeps the copy within the destination buffer.
            const size_t bytes = std::min<size_t>(b.mDataByteSize, size_t(frames) * sizeof(float));
            std::memcpy(b.mData, block->planar.data() + size_t(c) * frames, bytes);
        }
        device->receivedAudioBufferList(abl, format);
        audioBlocks_.fetch_add(1);
        Ref<KXAudioInputNode> node = inputNode_.get();
        if (!node) continue;
        {
            // The node is set up on the first block after a start, on a format change, and
            // whenever a block is longer than its buffer (later blocks are never cut).
            std::lock_guard guard(audioLock_);
            if (!audioFirstBuffer_ || nodeFormat_.mSampleRate != format.mSampleRate ||
                nodeFormat_.mChannelsPerFrame != format.mChannelsPerFrame ||
                nodeFormat_.mBitsPerChannel != format.mBitsPerChannel || frames > nodeFrames_) {
                // Short blocks get room for a thirtieth of a second: 480 frames at 48000 Hz give
                // 1600 frames, or 12800 bytes for two float channels. At 8000 Hz that would be
                // 266, so the maximum below raises it to the block's 480. A block of 2048 frames
                // sets its own size.
                uint32_t bufferFrames = frames <= 1023 ? uint32_t(format.mSampleRate / 30) : frames;
                bufferFrames = std::max(bufferFrames, frames);
                node->setAudioStreamBasicDescription(format);
                node->setBufferSize(bufferFrames * (format.mBitsPerChannel / 8) * channels);
                nodeFormat_ = format;
                // Remembers the room made, not the block's length, so later blocks of up to that
                // many frames do not set the node up again.
                nodeFrames_ = bufferFrames;
                audioFirstBuffer_ = true;
            }
        }
        node->pushAudioBufferList(list);
    }
}

Value NDIInput::createSnapshot() const {
    Ref<NDIInputController> c = controller();
    // The controller's snapshot stands in place of the base's whole entry; the base's is used only
    // without a controller.
    return c ? c->createSnapshot() : LiveInput::createSnapshot();
}

void NDIInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    if (Ref<NDIInputController> c = controller()) c->loadSnapshot(snapshot);
}

void NDIInput::prepareToBeDeleted() {
    if (deleted()) return;
    // Cleared first, so the client has no delegate to call while the rest is torn down.
    client_->setDelegate(nullptr);
    LiveInput::prepareToBeDeleted();  // stops
    // Has to follow the base call, whose stop still switches this client off through stopSource().
    client_->prepareToBeDeleted();
    if (Ref<KXNDIAudioDevice> device = audioDevice_.get()) {
        // Taken off the manager's list before its own teardown, so the list does not offer a dead
        // device.
        KXAudioManager::removeDevice(device);
        device->prepareToBeDeleted();
    }
    // The play-through goes before the node it was given as its input.
    if (Ref<KXAudioPlayThru> thru = playThru_.get()) thru->prepareToBeDeleted();
    if (Ref<KXAudioInputNode> node = inputNode_.get()) node->prepareToBeDeleted();
    audioDevice_.set(nullptr);
    playThru_.set(nullptr);
    inputNode_.set(nullptr);
    if (Ref<NDIInputController> c = controller_.get()) c->prepareToBeDeleted();
    controller_.set(nullptr);
}
