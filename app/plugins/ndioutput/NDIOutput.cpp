/*
 * Sends the picture of a tap and the sound of an audio input as one NDI source through a
 * KXNDIServer, which setPluginName makes. Rendered frames, and the held frame of a newly bound
 * tap, meet in sendTapsFrame, which crops, resizes and uploads them one at a time under sendLock_.
 * Sound comes from the device through AudioRelay to audioReceived, which cuts it into blocks of
 * equal length. localLock_ guards the server pointer, audioLock_ the device, the chosen name and
 * the unsent samples, and panelLock_ the panel callback. prepareToBeDeleted detaches the device
 * before it shuts down the server and the controls.
 */
#include "app/plugins/ndioutput/NDIOutput.h"

#include <algorithm>
#include <cmath>

#include "app/audio/KXAudioManager.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/base/PluginKind.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

// The factory goes through make(), because the constructor alone connects no delegate, action or
// observer.
JEXO_REGISTER_KIND(
    NDIOutput, "KXPlugin", [] { return NDIOutput::make(); },
    (ClassRegistry::Kind{std::nullopt, 240, PluginKind{{{240, "NDI\u00ae Output"}}}}))

// The device's raw delegate: holds the plug-in weakly, so the device keeps nothing alive.
struct NDIOutput::AudioRelay : KXAudioRawInputDeviceDelegate {
    WeakRef<NDIOutput> owner;
    void audioDeviceDidReceiveSampleBuffer(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer) override {
        if (Ref<NDIOutput> p = owner.lock()) p->audioReceived(device, buffer);
    }
    void audioDeviceWasRemoved(KXAudioDevice& device) override {
        Ref<NDIOutput> p = owner.lock();
        if (!p) return;
        std::lock_guard guard(p->audioLock_);
        // A removal is acted on only for the device in use; news of one that has since been
        // replaced is ignored.
        if (p->device_.get() != &device) return;
        KXLog("err: audio device was removed while in use by NDI output");
        p->device_ = nullptr;
        // The chosen name stays in preferred_, and this flag lets audioDevicesChanged attach the
        // device again when it comes back.
        p->deviceWasDisconnected_ = true;
    }
};

// The panel is built while the plug-in is made, so its models exist first.
NDIOutput::NDIOutput()
    : rTap_(KXTapReceive::initWithTapNamed(std::nullopt)),
      tapPopUp_(PopUpButtonUIObject::make()),
      audioPopUp_(PopUpButtonUIObject::make()),
      blackOutButton_(ButtonUIObject::makeToggle("Black")),
      muteButton_(ButtonUIObject::makeToggle("Mute")) {}

// The wiring happens here and not in the constructor, since the delegates, bindings and weak
// references need a finished object that is already owned by a Ref.
Ref<NDIOutput> NDIOutput::make() {
    auto p = makePanel<NDIOutput>();
    p->rTap_->setDelegate(p);
    p->rTap_->setWantsEveryFrame(true);
    p->opts_->setPlugin(p);
    p->inspectButtonVisibility_ = true;
    bindModelAction(p->tapPopUp_, p, [](NDIOutput& o, PopUpButtonUIObject& b) {
        // A pop-up without a selection has no title to pass on, so the tap's name then stays as it
        // is.
        if (b.selectedItem()) o.tapReceiver()->setName(b.titleOfSelectedItem());
    });
    bindModelAction(p->audioPopUp_, p, [](NDIOutput& o, PopUpButtonUIObject& b) {
        if (b.selectedItem()) o.chooseAudioDevice(b.titleOfSelectedItem());
    });
    bindModelAction(p->blackOutButton_, p,
                    [](NDIOutput& o, ButtonUIObject& b) { o.blackOutButtonUsed(b.boolValue()); });
    bindModelAction(p->muteButton_, p, [](NDIOutput& o, ButtonUIObject& b) { o.muteButtonUsed(b.boolValue()); });
    p->nameFromBase("NDI\u00ae Output");
    // The observers hold the plug-in weakly, so the notification center does not keep it alive.
    WeakRef<NDIOutput> weak = p;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    p->observers_.push_back(center.addObserver(kPresetStartNotification, nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->presetStarted(true);
    }));
    p->observers_.push_back(center.addObserver(kPresetDoneNotification, nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->presetStarted(false);
    }));
    p->observers_.push_back(center.addObserver(KXAudioDevicesChangedNotification, nullptr, [weak](const Notification&) {
        // The weak reference goes along to the main thread and is locked there, because the
        // plug-in may be gone by the time the block runs.
        dispatch::asyncMainOrNow([weak] {
            if (auto s = weak.lock()) s->audioDevicesChanged();
        });
    }));
    p->observers_.push_back(
        center.addObserver(kKXTapSendArrayChangedNotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (auto s = weak.lock()) s->refreshPanel();
            });
        }));
    return p;
}

// The size is that of one block of float samples across the channels, rounded down to whole
// frames. If kAudioFPS were 30, 48000 Hz stereo would give 1600 frames and 1600 * 2 * 4 = 12800
// bytes. A negative rate gives 0, as converting a negative double to size_t is undefined.
size_t NDIOutput::outputBufferBytesFor(const AudioStreamBasicDescription& input) {
    const size_t frames = size_t(std::max(0.0, std::floor(input.mSampleRate / kAudioFPS)));
    return size_t(input.mChannelsPerFrame) * frames * sizeof(float);
}

// A rename republishes under the new name, always with RGB off.
void NDIOutput::setPluginName(const std::string& name) {
    KXPlugin::setPluginName(name);
    if (name.empty() || objectDeleted()) return;
    std::lock_guard guard(localLock_);
    if (!output_) output_ = KXNDIServer::make();
    // The server is switched off while its settings change and switched on at the end, so it
    // returns with the new name and flags together.
    output_->setEnabled(false);
    output_->setRGBFlag(false);
    output_->setAlphaEnabled(opts_->alpha());
    output_->setServerName(senderNameFor(name));
    output_->setBlackFlag(black_.load());
    // This takes audioLock_ while localLock_ is held, which fixes the order of the two. Code that
    // holds audioLock_ must therefore not call sender(), or two threads could block each other.
    output_->setEnableAudioOutput(preferredAudioDeviceName().has_value());
    output_->setEnabled(true);
}

// The returned reference keeps the server alive for the caller after the lock is released, even if
// prepareToBeDeleted takes it out of output_ meanwhile.
Ref<KXNDIServer> NDIOutput::sender() const {
    std::lock_guard guard(localLock_);
    return output_;
}

void NDIOutput::tapReceivedNewFrame(KXTapReceive& receiver) {
    if (objectDeleted()) return;
    // The throttle is asked before the copy is made, so a skipped frame costs no buffer.
    if (opts_->throttleFPS() && !throttler_->isItTimeForAnotherFrame()) return;
    Ref<KXBuffer> buffer = receiver.allocAndSafelyGetBufferCopy();
    if (!buffer) return;
    // The time is noted only once there is a buffer, so a frame that came without one does not use
    // up the turn of the next.
    throttler_->lastFrameOccurredNow();
    sendTapsFrame(std::move(buffer));
}

// A tap that renders once (a still layer) may have rendered before the binding: without this
// its receivers would never get a picture.
void NDIOutput::tapReceiveChanged(KXTapReceive& receiver) {
    if (objectDeleted() || &receiver != rTap_.get() || !receiver.sender()) return;
    // The count is taken at the binding, not when the queue runs. If it is 10 here and a rendered
    // frame makes it 11 before the queued block sends, the held frame is dropped as outdated.
    const uint64_t sent = framesSent_.load();
    heldFrameQueue_->async([weak = weakSelf<NDIOutput>(), sent] {
        if (Ref<NDIOutput> self = weak.lock()) self->sendHeldFrame(sent);
    });
}

void NDIOutput::sendHeldFrame(uint64_t sentWhenBound) {
    if (objectDeleted()) return;
    Ref<KXBuffer> buffer = rTap_->allocAndSafelyGetBufferCopy();
    if (!buffer) return;
    sendTapsFrame(std::move(buffer), sentWhenBound);
}

void NDIOutput::sendTapsFrame(Ref<KXBuffer> buffer, std::optional<uint64_t> unlessSentSince) {
    // The count of sent frames is compared and raised under this lock, so no rendered frame can
    // slip in between the test and the upload of a held one.
    std::lock_guard guard(sendLock_);
    if (restoringPreset_.load() || objectDeleted()) return;
    // A rendered frame sent since the binding is newer than the held one.
    if (unlessSentSince && framesSent_.load() != *unlessSentSince) return;
    Ref<KXNDIServer> out = sender();
    if (!out) return;
    // Crops in pixels of the source, each within the frame and the two of an axis leaving at
    // least one pixel.
    const gfx::Rect src = buffer->srcRect();
    // A size of at least 1 keeps the divisions below defined for an empty source rectangle.
    const double W = std::max(1.0, double(src.width())), H = std::max(1.0, double(src.height()));
    const double left = std::clamp(double(opts_->cropLeft()), 0.0, W - 1);
    // The left crop is settled first and the right one gets what remains. For a width of 1920 with
    // 1900 off the left and 100 off the right, the right is cut to 1920 - 1 - 1900 = 19, which
    // leaves one pixel. Bottom and top follow the same pattern.
    const double right = std::clamp(double(opts_->cropRight()), 0.0, W - 1 - left);
    const double bottom = std::clamp(double(opts_->cropBottom()), 0.0, H - 1);
    const double top = std::clamp(double(opts_->cropTop()), 0.0, H - 1 - bottom);
    // The crop is passed on as fractions of the source: 480 pixels off both sides of 1920 give an
    // x of 0.25 and a width of 0.5. Without a crop the rectangle is left untouched.
    if (left || right || bottom || top)
        buffer->setSrcRect(buffer->srcRectCroppedWith(
            gfx::Rect(left / W, bottom / H, (W - left - right) / W, (H - bottom - top) / H), true));
    if (opts_->resize()) {
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        Ref<KXBufferCopier> copier = KXBufferCopier::globalKXBufferCopier();
        Ref<KXBuffer> sized =
            pool ? pool->allocBGRTexSized(gfx::Size(opts_->resizeWidth(), opts_->resizeHeight())) : nullptr;
        // If the sized buffer cannot be had or the copy fails, the frame is dropped, so no picture
        // of the wrong size goes out.
        if (!sized || !copier || !copier->ignoreSizeCopyThisBuffer(buffer, sized)) return;
        buffer = sized;
    }
    // Only an accepted upload counts, so a failed one does not cause the held frame to be
    // discarded.
    if (out->uploadBuffer(buffer)) framesSent_.fetch_add(1);
}

void NDIOutput::blackOutButtonUsed(bool on) {
    if (objectDeleted()) return;
    // The flag is kept in the plug-in as well as on the server, because setPluginName applies it
    // again, also to a server made later.
    black_.store(on);
    // When the press came from the button itself the values already agree. Otherwise the button is
    // brought into line without output, which would lead back into this method.
    if (blackOutButton_->boolValue() != on) blackOutButton_->setBoolValueAndOutput(on, false);
    if (Ref<KXNDIServer> out = sender()) out->setBlackFlag(on);
}

void NDIOutput::muteButtonUsed(bool on) {
    if (objectDeleted()) return;
    // The server is not told: audioReceived reads the flag and multiplies the samples by 0, so
    // blocks keep flowing in silence.
    mute_.store(on);
    if (muteButton_->boolValue() != on) muteButton_->setBoolValueAndOutput(on, false);
}

void NDIOutput::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (objectDeleted()) return;
    // A description of Deck gives Deck -> Tap, so the controls of one plug-in can be told apart.
    tapPopUp_->setUIItemDescription(description + " -> Tap");
    blackOutButton_->setUIItemDescription(description + " -> Black Out");
    audioPopUp_->setUIItemDescription(description + " -> Audio Input");
    muteButton_->setUIItemDescription(description + " -> Mute");
}

void NDIOutput::updateMenus() {
    if (objectDeleted()) return;
    // The wanted tap name is passed as the selection, whether or not a tap of that name is in the
    // list at the moment.
    tapPopUp_->refillWithTitles(KXTapSend::tapNamesMatchingType(kKXTapMaskAll).value_or(std::vector<std::string>{}),
                                rTap_->desiredName());
    audioPopUp_->refillWithTitles(audioMenuTitles(), preferredAudioDeviceName().value_or(kNone));
}

std::vector<std::string> NDIOutput::audioMenuTitles() {
    std::vector<std::string> titles;
    const auto inputs = KXAudioManager::defaultManager()->inputs()->lockCreateArrayCopy();
    // Without inputs the menu stays empty, so not even the entries for none and default are
    // offered.
    if (inputs.empty()) return titles;
    titles = {kNone, kDefault};
    for (const auto& d : inputs) titles.push_back(d->deviceName());
    return titles;
}

std::optional<std::string> NDIOutput::preferredAudioDeviceName() const {
    std::lock_guard guard(audioLock_);
    return preferred_;
}

Ref<KXAudioDevice> NDIOutput::attachedAudioDevice() const {
    std::lock_guard guard(audioLock_);
    return device_;
}

void NDIOutput::chooseAudioDevice(const std::optional<std::string>& title) {
    if (objectDeleted()) return;
    // No title and the title for none mean the same, and both are stored as an empty choice.
    const bool on = title && *title != kNone;
    {
        std::lock_guard guard(audioLock_);
        preferred_ = on ? title : std::nullopt;
    }
    if (Ref<KXNDIServer> out = sender()) out->setEnableAudioOutput(on);
    // The choice must be stored before this call, which reads it. The lock is given up first as
    // attachAudio takes it itself.
    attachAudio();
    refreshPanel();
}

// Detaches the device in use, then attaches the preferred one when it is present. The relay
// leaves the old device's list under the lock, so no block of it is taken after this.
void NDIOutput::attachAudio() {
    // These are declared outside the locked block so that the last references to the old device
    // and relay go after audioLock_ is released.
    Ref<KXAudioDevice> old, next;
    std::shared_ptr<AudioRelay> oldRelay;
    {
        std::lock_guard guard(audioLock_);
        old = std::move(device_);
        oldRelay = std::move(relay_);
        if (old && oldRelay) old->removeRawInputDelegate(oldRelay.get());
        // Samples left over from the old device are thrown away, so they are not joined to those
        // of the next one.
        pending_.clear();
        if (!preferred_ || objectDeleted()) {
            // With nothing chosen the device does not count as lost, so audioDevicesChanged makes
            // no attempt to attach one.
            deviceWasDisconnected_ = false;
            return;
        }
        Ref<KXAudioManager> manager = KXAudioManager::defaultManager();
        // The default entry is turned into a device name at each attach; preferred_ keeps the
        // entry itself.
        const std::string name = *preferred_ == kDefault ? manager->defaultInputDeviceName() : *preferred_;
        next = manager->deviceNamed(name);
        // A chosen device that is absent is marked as lost, and audioDevicesChanged tries again
        // when the device list changes.
        deviceWasDisconnected_ = !next;
        if (!next) return;
        relay_ = std::make_shared<AudioRelay>();
        relay_->owner = weakSelf<NDIOutput>();
        device_ = next;
        next->addRawInputDelegate(relay_);
    }
}

void NDIOutput::audioDevicesChanged() {
    if (objectDeleted()) return;
    bool retry;
    {
        std::lock_guard guard(audioLock_);
        // A retry needs both a lost device and a choice, so a device still attached is not
        // interrupted when others come or go.
        retry = deviceWasDisconnected_ && preferred_;
    }
    if (retry) attachAudio();
    refreshPanel();
}

void NDIOutput::audioReceived(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer) {
    if (objectDeleted() || !buffer) return;
    // The server is fetched before audioLock_ is taken, in keeping with the lock order that
    // setPluginName sets.
    Ref<KXNDIServer> out = sender();
    std::lock_guard guard(audioLock_);
    // A block that was waiting for the lock while the device was detached ends here.
    if (!device_) return;
    if (device_.get() != &device) KXLog("err: still receiving from %s", device.deviceName().c_str());
    const uint32_t channels = buffer->numberOfChannels(), frames = buffer->numberOfSamples();
    const double rate = buffer->sampleRate();
    const float* data = buffer->bufferData();
    // The range is written as a negated test so that a rate that is not a number is refused too,
    // since comparisons with it are false.
    if (!data || channels == 0 || frames == 0 || !(rate >= 1000 && rate <= 384000)) return;
    // Samples are stored interleaved, so a remainder with another channel count or rate cannot be
    // continued and is dropped.
    if (channels != pendingChannels_ || rate != pendingRate_) {
        pending_.clear();
        pendingChannels_ = channels;
        pendingRate_ = rate;
    }
    pending_.insert(pending_.end(), data, data + size_t(frames) * channels);
    const size_t block = size_t(rate / kAudioFPS);
    const float gain = mute_.load() ? 0.f : 1.f;
    // Incoming buffers need not match the block length. If kAudioFPS were 30, a block at 48000 Hz
    // would be 1600 frames: four buffers of 512 make 2048, one block goes out and 448 frames wait.
    // The test for a block above 0 keeps the loop from running forever.
    while (block > 0 && pending_.size() >= block * channels) {
        ndiwire::AudioBlock b{rate, int(channels), int(block), std::vector<float>(block * channels)};
        // Interleaved samples are sorted into one run per channel. In a stereo block of 1600,
        // frame 5 of the second channel moves from place 5 * 2 + 1 = 11 to 1600 + 5 = 1605.
        for (size_t f = 0; f < block; ++f)
            for (uint32_t c = 0; c < channels; ++c) b.planar[c * block + f] = pending_[f * channels + c] * gain;
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(block * channels));
        // Without a server the block is still taken off and counted, so the pending samples do not
        // pile up.
        if (out) out->uploadAudio(std::move(b));
        audioBlocks_.fetch_add(1);
    }
}

// The setting goes to a server that exists; setPluginName reads alpha from the options for one
// made later.
void NDIOutput::setAlpha(bool on) {
    if (Ref<KXNDIServer> out = sender()) out->setAlphaEnabled(on);
}
void NDIOutput::setRGBFlag(bool on) {
    if (Ref<KXNDIServer> out = sender()) out->setRGBFlag(on);
}
// Without a server the answer is false, which matches how setPluginName starts one.
bool NDIOutput::rgbFlag() const {
    Ref<KXNDIServer> out = sender();
    return out && out->rgbFlag();
}
void NDIOutput::setThrottleFPS(bool on) {
    if (on)
        throttler_->start();
    else
        throttler_->stop();
}
void NDIOutput::setTargetFPS(double fps) { throttler_->setFPS(fps); }

void NDIOutput::setPanelRefresh(std::function<void()> refresh) {
    std::lock_guard guard(panelLock_);
    panelRefresh_ = std::move(refresh);
}

void NDIOutput::refreshPanel() {
    std::function<void()> refresh;
    {
        std::lock_guard guard(panelLock_);
        // The callback is copied under the lock and called after it, so a callback that calls
        // setPanelRefresh cannot block itself.
        refresh = panelRefresh_;
    }
    WeakRef<NDIOutput> weak = selfRef<NDIOutput>();
    dispatch::asyncMainOrNow([weak, refresh] {
        // The menus are refilled first, so the panel callback finds the new titles.
        if (Ref<NDIOutput> self = weak.lock()) self->updateMenus();
        if (refresh) refresh();
    });
}

Value NDIOutput::createSnapshot() {
    Value s = KXPlugin::createSnapshot();
    if (objectDeleted()) return s;
    s.set("rTap", rTap_->createSnapshot());
    s.set("opts", opts_->createSnapshot());
    // The tap pop-up for its receivers, senders and presets; the tap itself is "rTap"'s.
    if (!tapPopUp_->defaultState()) s.set("tapPopUp", tapPopUp_->createSnapshot());
    // A null snapshot means the control has nothing to save, and its key is then left out.
    if (Value b = blackOutButton_->createSnapshot(); !b.isNull()) s.set("blackOutButton", std::move(b));
    if (Value a = audioPopUp_->createSnapshot(); !a.isNull()) s.set("audioRxrPopUpButton", std::move(a));
    if (Value m = muteButton_->createSnapshot(); !m.isNull()) s.set("muteButton", std::move(m));
    // The key is missing when no device is chosen, and loadSnapshot must tell that from a project
    // that stored the device in the pop-up alone.
    if (auto name = preferredAudioDeviceName()) s.set("preferredAudioDeviceName", *name);
    return s;
}

void NDIOutput::loadSnapshot(const Value& snap) {
    KXPlugin::loadSnapshot(snap);
    if (objectDeleted() || !snap.isDictionary() || !restoreContent()) return;
    if (snap["rTap"].isDictionary()) rTap_->loadSnapshot(snap["rTap"]);
    if (const Value& tap = snap["tapPopUp"]; tap.isDictionary()) {
        // The menus are filled before the pop-up loads, so it has current titles when its snapshot
        // is applied.
        updateMenus();
        Value own = tap;
        own.set("selectedItemName", nullptr);  // the tap is the one "rTap" chose
        // Loading without output keeps the pop-up's action from naming a tap over the one restored
        // above.
        tapPopUp_->loadSnapshotAndOutput(own, false);
    }
    opts_->loadSnapshot(snap["opts"]);
    // The buttons' snapshots ({"val": 0 or 1} in older projects too) fire their actions.
    if (snap["blackOutButton"].isDictionary()) blackOutButton_->loadSnapshot(snap["blackOutButton"]);
    if (snap["muteButton"].isDictionary()) muteButton_->loadSnapshot(snap["muteButton"]);
    const Value& name = snap["preferredAudioDeviceName"];
    const Value& audio = snap["audioRxrPopUpButton"];
    // With no device name but a pop-up snapshot, the pop-up makes the choice, which is why it is
    // loaded with output here and without it in the other branch.
    if (name.isNull() && audio.isDictionary()) {
        updateMenus();
        audioPopUp_->loadSnapshot(audio);  // its action chooses the device
    } else {
        if (audio.isDictionary()) audioPopUp_->loadSnapshotAndOutput(audio, false);
        // A name that is missing or not a string means no device, and that switches off one in
        // use.
        const std::optional<std::string> wanted = name.isString() ? std::optional(name.asString()) : std::nullopt;
        // An equal choice leaves the routing as it is.
        if (wanted != preferredAudioDeviceName()) chooseAudioDevice(wanted);
    }
    refreshPanel();
}

void NDIOutput::setInspected(bool inspected) {
    // The old state is read before the base class changes it, so the options are told of real
    // changes only.
    const bool was = this->inspected();
    KXPlugin::setInspected(inspected);
    if (was == inspected || objectDeleted()) return;
    opts_->setInspected(inspected);
}

void NDIOutput::prepareToBeDeleted() {
    if (objectDeleted()) return;
    observers_.clear();
    {
        // Detached first: the device never delivers into what is torn down below.
        std::lock_guard guard(audioLock_);
        if (device_ && relay_) device_->removeRawInputDelegate(relay_.get());
        device_ = nullptr;
        relay_ = nullptr;
        // With the choice gone, a late call of attachAudio returns before it attaches anything.
        preferred_.reset();
    }
    Ref<KXNDIServer> out;
    {
        std::lock_guard guard(localLock_);
        // The server is taken out under the lock and shut down outside it. Callers of sender() get
        // null from then on and need not wait for the shutdown.
        out = std::move(output_);
    }
    if (out) {
        out->setEnabled(false);
        out->prepareToBeDeleted();
    }
    if (opts_->inspected()) opts_->setInspected(false);
    rTap_->prepareToBeDeleted();
    for (const auto& popUp : {tapPopUp_, audioPopUp_}) popUp->prepareToBeDeleted();
    for (const auto& button : {blackOutButton_, muteButton_}) button->prepareToBeDeleted();
    throttler_->stop();
    // Dropping the callback releases whatever it captured.
    setPanelRefresh(nullptr);
    KXPlugin::prepareToBeDeleted();
}
