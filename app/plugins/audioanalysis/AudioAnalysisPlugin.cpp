/*
 * Takes audio from an input device, analyses it about sixty times a second and publishes the
 * spectrum, the waveform and the band values. Buffers pushed by the device gather in a queue; a
 * loop shared by the plug-ins calls dsThreadProc, which joins the newest ones, applies gain and
 * channel choice, and feeds the FFT, the band filters and the display bands. The queue has its own
 * lock, so that delivery never waits for a pass, while lock_ covers the device choice, the pass
 * and the loading of filters. Where both are held, lock_ is taken first. Most setters end in
 * refreshPanel, which updates the panel and the options inspector.
 */
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/audioanalysis/AAInspectors.h"
#include "app/plugins/base/PluginKind.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/audiokit/KXAudioPlayThru.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCAddressSpace.h"

JEXO_REGISTER_KIND(
    AudioAnalysisPlugin, "KXPlugin", [] { return AudioAnalysisPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 20, PluginKind{{{20, "Audio Analysis"}}}}))

namespace {
// A pass needs more frames than this, so at least 1024: two buffers of 512 are enough, while two
// of 511 are not.
constexpr uint32_t kWindowFrames = 1023;
constexpr int kDisplayBands = 100;
// The gain slider's display range (0 ... 4, the gain factor).
constexpr double kGainMaxRange = 4.0;

const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

Ref<OSCNode> numberNode(const std::string& address) {
    auto node = space()->findNodeForAddress(address, true);
    if (node) node->setNodeType(kOSCNodeTypeNumber);
    return node;
}

// Read at each tick of the shared loop. While it is false the loop keeps ticking but starts no
// pass; runPasses can still be called directly.
std::atomic<bool> passesOnLoop{true};

// The list is reached through a static pointer and never freed, so it stays usable while the
// process exits. Its entries are weak: being listed does not keep a plug-in alive.
const Ref<MutNRLockArray<AudioAnalysisPlugin>>& pluginList() {
    static const auto* list = weakregistry::make<AudioAnalysisPlugin>();
    return *list;
}

// One handler for all plug-ins, made on first use so that it does not depend on the order in which
// static objects are set up.
std::function<void()>& optionsRefresh() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

// Tells the plug-in when a filter's frequency, width or name changed.
struct AudioAnalysisPlugin::FilterRelay : AABiquadDSDelegate {
    // Weak because the plug-in owns its relay through relay_; a strong reference back would keep
    // both alive for good.
    WeakRef<AudioAnalysisPlugin> plugin;
    void biquadDSNeedsLayout(AABiquadDS&) override {
        if (auto p = plugin.lock()) p->filtersChanged();
    }
};

void AudioAnalysisPlugin::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        // What a pass touches is made first, so that it outlives the loop at exit.
        space();
        NotificationCenter::defaultCenter();
        KXAudioManager::defaultManager();
        KXTapSend::tapList();
        WeakRef<MutNRLockArray<AudioAnalysisPlugin>> list = pluginList();
        // Never destroyed: it is stopped by the exit handler below.
        static auto* holder = new Ref<KXThreadLoop>(
            KXThreadLoop::initWithTimeInterval(1.0 / 60.0, list, [](MutNRLockArray<AudioAnalysisPlugin>&) {
                // livePlugins gives strong references, so a plug-in released elsewhere during the
                // tick lives until the pass is over.
                if (passesOnLoop.load()) runPasses(livePlugins());
            }));
        static KXThreadLoop* loop = holder->get();
        loop->start();
        // The loop ends before anything it uses is torn down at exit.
        std::atexit([] {
            // The flag goes first, so that a tick beginning during the stop does no work; the wait
            // then lets a pass already running finish.
            passesOnLoop.store(false);
            loop->stopAndWaitUntilDone();
        });
    });
}

void AudioAnalysisPlugin::setPassesRunOnClassLoop(bool run) { passesOnLoop.store(run); }

// An exception ends the pass for the plug-ins later in the list but not the loop's thread, and
// releaseAfterPass is reached either way. The vector is taken by value, so the references it gives
// up are this call's own.
void AudioAnalysisPlugin::runPasses(std::vector<Ref<AudioAnalysisPlugin>> plugins) {
    try {
        for (const auto& p : plugins) p->dsThreadProc();
    } catch (...) {
        KXLog("\t\tcaught exception while drawing all AA sprite views: %s", caught::what().c_str());
    }
    threadeddraw::releaseAfterPass(plugins);
}

// Copies the list under its lock and returns, so that the lock is not held during the much longer
// analysis.
std::vector<Ref<AudioAnalysisPlugin>> AudioAnalysisPlugin::livePlugins() {
    std::vector<Ref<AudioAnalysisPlugin>> out;
    pluginList()->lockForEach([&](const Ref<AudioAnalysisPlugin>& p) { out.push_back(p); });
    return out;
}

namespace {
// The input gain: logarithmic over 0 ... 4, marks at 1, 0.5 and 0.25, at 1.
Ref<SliderUIObject> makeGainSlider() {
    Ref<SliderUIObject> slider = SliderUIObject::make();
    // Range and mode come before the value, because the slider position that stands for a gain of
    // 1 depends on both. The default is then read back as that position, not as the gain factor.
    slider->setMaxRange(kGainMaxRange);
    slider->setSliderMode(1);
    slider->setSliderName("Gain");
    for (double mark : {1.0, 0.5, 0.25}) slider->createMarkWithRangedValue(mark);
    slider->setValueWithRangedValue(1.0, false);
    slider->setDefaultValue(slider->value());
    return slider;
}

// The analysis switch: a toggle, on.
Ref<ButtonUIObject> makeOnOffButton() {
    Ref<ButtonUIObject> button = ButtonUIObject::make();
    button->setButtonType(ButtonUIObject::kToggle);
    button->setTitle("Off");
    button->setTitle2("On");
    button->setDefaultValue(true);
    button->setBoolValueAndOutput(true, false);
    return button;
}
}  // namespace

// The panel is built while the plug-in is made, so its controls exist first.
AudioAnalysisPlugin::AudioAnalysisPlugin()
    : gainSlider_(makeGainSlider()),
      onOffButton_(makeOnOffButton()),
      localPresetControl_(LocalPresetUIObject::make()) {}

// The order matters. The name comes before the taps and OSC nodes built from it, and the relay
// before the default filters, which take it as their delegate. The plug-in joins the list of live
// ones only when everything a pass uses exists, and the device is chosen last because that can
// start the capture.
Ref<AudioAnalysisPlugin> AudioAnalysisPlugin::make() {
    classInit();
    auto p = makePanel<AudioAnalysisPlugin>();
    p->nameFromBase("Audio Analysis");
    p->relay_ = std::make_shared<FilterRelay>();
    p->relay_->plugin = p;
    p->nameTaps();
    p->passThru_ = KXAudioPlayThru::make();
    p->passThru_->setEnabled(false);
    bindModelAction(p->gainSlider_, p,
                    [](AudioAnalysisPlugin& plugin, SliderUIObject& slider) { plugin.gainSliderUsed(slider); });
    bindModelAction(p->onOffButton_, p, [](AudioAnalysisPlugin& plugin, ButtonUIObject& button) {
        plugin.setAnalysisOn(button.boolValue());
    });
    const std::string root = "/" + p->pluginName();
    if (auto node = space()->findNodeForAddress(root, true)) node->setNodeType(kOSCNodeTypeUntyped);
    p->fft_ = AAFFTDS::initWithNodes(numberNode(root + "/Peak Frequency"),
                                     numberNode(root + "/Peak Frequency Magnitude"), numberNode(root + "/FFT Delta"));
    // 48000 is a starting rate; start() sets the bands again with the rate of the device it opens.
    p->displayFilters_->setPointCount(kDisplayBands, 48000);
    p->optionsController_ = AAOptionsController::make(p);
    p->localPresetControl_->setPresetTypeString("AA");
    p->localPresetControl_->addPresetTarget(p, "aa");
    p->prepareDefaultFilters();
    WeakRef<AudioAnalysisPlugin> weak = p;
    auto& center = NotificationCenter::defaultCenter();
    // Passes are skipped between these two notifications, so that none runs on half-restored
    // settings.
    p->observers_.push_back(center.addObserver("PresetStartNotification", nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->restoringPreset_.store(true);
    }));
    p->observers_.push_back(center.addObserver("PresetDoneNotification", nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->restoringPreset_.store(false);
    }));
    p->observers_.push_back(center.addObserver(KXAudioDevicesChangedNotification, nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->devicesChanged();
    }));
    pluginList()->lockAddObject(p);
    p->setDeviceUniqueID(std::string("<Default>"));
    return p;
}

void AudioAnalysisPlugin::prepareToBeDeleted() {
    // The exchange lets just one caller through; a second call, even from another thread, returns
    // at once.
    if (deleted_.exchange(true)) return;
    // Capture ends first and the plug-in then leaves the list, so no new buffers arrive and no
    // later tick picks it up. A tick that copied the list earlier may still hold it, which the
    // lock below takes care of.
    stop();
    weakregistry::leave(pluginList(), this);
    if (optionsController_ && optionsController_->inspected())
        AAOptionsControllerInspector::instance()->uninspectThisObject(optionsController_);
    observers_.clear();
    {
        // Waits for a pass under way. One that gets the lock afterwards sees deleted_ at its
        // second check and returns, so the filters and fft_ can be torn down.
        std::lock_guard guard(lock_);
        for (auto& f : filters_->lockCreateArrayCopy()) f->prepareToBeDeleted();
        filters_->lockRemoveAllObjects();
    }
    if (fft_) fft_->prepareToBeDeleted();
    if (localPresetControl_) {
        localPresetControl_->removePresetTargetForKey("aa");
        localPresetControl_->prepareToBeDeleted();
    }
    const std::string name = pluginName();
    if (!name.empty()) space()->setNode(nullptr, "/" + name);
    if (passThru_) passThru_->prepareToBeDeleted();
    if (gainSlider_) gainSlider_->prepareToBeDeleted();
    if (onOffButton_) onOffButton_->prepareToBeDeleted();
    {
        std::lock_guard guard(tapLock_);
        for (auto* tap : {&fftTap_, &rawTap_})
            if (*tap) (*tap)->prepareToBeDeleted();
        fftTap_.reset();
        rawTap_.reset();
    }
    KXPlugin::prepareToBeDeleted();
}

// ---- device

void AudioAnalysisPlugin::audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer) {
    if (deleted_.load() || !buffer) return;
    // Nothing is taken while no device is in use (a stop's last buffers); a late buffer of a
    // device left for another is still analysed.
    const KXAudioDevice* current = receivingFrom_.load();
    // receivingFrom_ is read without lock_, which a pass holds during its whole analysis; waiting
    // for that here would hold up the device's delivery. The pointer is used only to compare
    // addresses, so it need not keep the device alive.
    if (!current) return;
    if (current != &device) {
        static logging::RepeatedLines lines;
        lines.log("error:still receiving from", "error:still receiving from " + device.deviceName());
    }
    pushBuffer(buffer);
}

// Keeps queuedFrames_ equal to the sum of the frames in queue_; every change to one has to be made
// to the other under the same lock.
void AudioAnalysisPlugin::pushBuffer(const Ref<KXAudioBuffer>& buffer) {
    std::lock_guard guard(queueLock_);
    queue_.push_back(buffer);
    queuedFrames_ += buffer->numberOfSamples();
    // About a second of audio, the oldest dropped first.
    const double rate = buffer->sampleRate() > 0 ? buffer->sampleRate() : 48000.0;
    // At 48000 Hz with buffers of 512, the 94th brings the total to 48128, so the oldest goes and
    // 93 remain. Two are kept however long they are, because a pass needs at least two.
    while (queue_.size() > 2 && double(queuedFrames_) > rate) {
        queuedFrames_ -= queue_.front()->numberOfSamples();
        queue_.pop_front();
    }
}

void AudioAnalysisPlugin::clearQueue() {
    std::lock_guard guard(queueLock_);
    queue_.clear();
    queuedFrames_ = 0;
}

size_t AudioAnalysisPlugin::queuedBufferCount() const {
    std::lock_guard guard(queueLock_);
    return queue_.size();
}

// Ignores devices other than the one in use. deviceID_ is left alone, so devicesChanged can start
// the same choice again when the device comes back.
void AudioAnalysisPlugin::audioDeviceWasRemoved(KXAudioDevice& device) {
    std::lock_guard guard(lock_);
    if (inputDevice_.get() != &device) return;
    KXLog("err: audio analysis input device was removed while in use");
    inputDevice_.reset();
    receivingFrom_.store(nullptr);
    clearQueue();
}

// Does nothing when capture is already running, when no device is chosen or when the chosen one is
// not found; in the last case a later device change tries again. Setting inputDevice_ under the
// lock claims the start, so a second caller returns.
void AudioAnalysisPlugin::start() {
    Ref<KXAudioDevice> device;
    {
        std::lock_guard guard(lock_);
        if (deleted_.load() || inputDevice_ || !deviceID_) return;
        device = KXAudioManager::defaultManager()->deviceNamed(*deviceID_);
        if (!device) return;
        inputDevice_ = device;
        // Set before the delegate is added, since buffers arriving while this is null are dropped.
        // The queue is emptied too, so that audio of an earlier device, perhaps at another rate,
        // is not joined to the new.
        receivingFrom_.store(device.get());
        clearQueue();
        displayFilters_->setPointCount(kDisplayBands, device->sampleRate() > 0 ? device->sampleRate() : 48000);
    }
    // The device starts outside the lock: starting waits on its I/O, whose callers may ask this
    // plug-in. A stop or a removal meanwhile took the device back; then this one leaves it.
    device->addInputDelegate(selfRef<AudioAnalysisPlugin>());
    bool kept;
    {
        std::lock_guard guard(lock_);
        // A stop() between the two locks may have removed the delegate before it was added above.
        // Looking again here catches that case, which would otherwise leave a stopped plug-in
        // registered with the device.
        kept = inputDevice_ == device;
    }
    if (!kept) device->removeInputDelegate(this);
}

void AudioAnalysisPlugin::stop() {
    Ref<KXAudioDevice> device;
    {
        std::lock_guard guard(lock_);
        // The swap hands the device to exactly one caller, who removes the delegate after the lock
        // is released.
        device.swap(inputDevice_);
        receivingFrom_.store(nullptr);
    }
    if (device) device->removeInputDelegate(this);
    clearQueue();
}

// A running capture is left running, since start() returns when a device is in use. A caller that
// wants another device has to call stop() first, as setDeviceUniqueID does.
void AudioAnalysisPlugin::restartIfOn() {
    if (analysisOn())
        start();
    else
        stop();
}

void AudioAnalysisPlugin::setAnalysisOn(bool on) {
    analysisOn_.store(on);
    // Brings the button into line when the change came from elsewhere. It is set without output,
    // so that its action does not call back into this method.
    if (onOffButton_ && onOffButton_->boolValue() != on) onOffButton_->setBoolValueAndOutput(on, false);
    restartIfOn();
    refreshPanel();
}

void AudioAnalysisPlugin::devicesChanged() {
    if (deleted_.load()) return;
    bool none;
    {
        std::lock_guard guard(lock_);
        none = !inputDevice_;
        if (deviceID_)
            if (auto d = KXAudioManager::defaultManager()->deviceNamed(*deviceID_))
                inputChannelCount_.store(d->inputChannelCount());
    }
    // Only a plug-in without a device tries again, so a change to some other device does not
    // interrupt a running capture.
    if (none) restartIfOn();
    refreshPanel();
}

void AudioAnalysisPlugin::setDeviceUniqueID(const std::optional<std::string>& name) {
    // Has to come before the new choice is stored, because start() refuses while the old device is
    // still in use.
    stop();
    {
        std::lock_guard guard(lock_);
        deviceID_.reset();
        inputChannelCount_.store(0);
        if (name) {
            deviceID_ = *name;
            std::string uid;
            if (auto d = KXAudioManager::defaultManager()->deviceNamed(*name)) {
                // The choice is kept as the device's name, which the menus and snapshots use,
                // while the play-through is given the UID. A name that is not found is kept all
                // the same, so that the device can be taken up when it appears.
                uid = d->UIDString();
                inputChannelCount_.store(d->inputChannelCount());
            } else {
                KXLog("\t\terr: %s, could not look up %s", "-[AudioAnalysisPlugin setDeviceUniqueID:]", name->c_str());
            }
            passThru_->setInputNodeByName(uid);
            passThru_->setEnabled(outputDeviceID_.has_value());
        }
    }
    restartIfOn();
    refreshPanel();
}

// Play-through runs only for a name that is found and has a UID. An unknown name is still
// remembered, and so still saved in snapshots, but leaves it disabled.
void AudioAnalysisPlugin::setOutputDeviceUniqueID(const std::optional<std::string>& name) {
    {
        std::lock_guard guard(lock_);
        outputDeviceID_ = name;
        std::string uid;
        if (name)
            if (auto d = KXAudioManager::defaultManager()->deviceNamed(*name)) uid = d->UIDString();
        passThru_->setOutputNodeByName(uid);
        passThru_->setEnabled(name.has_value() && !uid.empty());
    }
    refreshPanel();
}

std::optional<std::string> AudioAnalysisPlugin::deviceID() const {
    std::lock_guard guard(lock_);
    return deviceID_;
}
std::optional<std::string> AudioAnalysisPlugin::outputDeviceID() const {
    std::lock_guard guard(lock_);
    return outputDeviceID_;
}
Ref<KXAudioDevice> AudioAnalysisPlugin::inputDevice() const {
    std::lock_guard guard(lock_);
    return inputDevice_;
}

void AudioAnalysisPlugin::setActiveChannel(int channel) {
    // -1 stands for a mono mix of all channels, and anything lower is raised to it.
    activeChannel_.store(std::max(channel, -1));
    refreshPanel();
}

// Goes through the slider with output on, so that its action, gainSliderUsed, stores the value and
// the control shows it. A gain of 6 becomes 4; NaN is refused beforehand because clamp would let
// it through.
void AudioAnalysisPlugin::setGain(float gain) {
    if (std::isfinite(gain) && gainSlider_ && !deleted_.load())
        gainSlider_->setValueWithRangedValue(std::clamp(double(gain), 0.0, kGainMaxRange), true);
}

// Stores the gain for the next pass and gives the same factor to the play-through, so that what is
// heard and what is analysed change together.
void AudioAnalysisPlugin::gainSliderUsed(const SliderUIObject& slider) {
    const double ranged = slider.rangedValue();
    if (deleted_.load() || !std::isfinite(ranged)) return;
    gain_.store(float(std::clamp(ranged, 0.0, kGainMaxRange)));
    if (passThru_) passThru_->setVolume(gain_.load());
}

// ---- the pass

void AudioAnalysisPlugin::dsThreadProc() {
    // A cheap early exit without the lock. The same flags are read again under lock_, since a
    // deletion or a restore can begin in between.
    if (deleted_.load() || restoringPreset_.load()) return;
    std::vector<Ref<KXAudioBuffer>> window;
    size_t copied = 0;
    {
        // Only references are copied under this lock; joining and analysis happen after it is
        // released, so that pushBuffer is not held up.
        std::lock_guard guard(queueLock_);
        uint64_t sum = 0;
        size_t b = 0;
        bool enough = false;
        // Counts in b how many buffers it takes to get past the window length. Too little audio
        // leaves the queue as it is for the next tick.
        for (const auto& buffer : queue_) {
            sum += buffer->numberOfSamples();
            ++b;
            if (sum > kWindowFrames) {
                enough = true;
                break;
            }
        }
        if (!enough) return;
        // With four queued buffers of 512, b is 2: the window keeps the newest two, the older two
        // are skipped so the display does not lag, and the queue keeps only the newest. That one
        // is used again in the next pass, so successive windows overlap by a buffer.
        window.assign(queue_.begin(), queue_.end());
        copied = window.size();
        auto newest = queue_.back();
        queue_.clear();
        queue_.push_back(newest);
        queuedFrames_ = newest->numberOfSamples();
        if (b < copied) window.erase(window.begin(), window.end() - long(b));
    }
    std::lock_guard guard(lock_);
    // A single buffer is the one left by the pass before, with nothing new since. With buffers of
    // 2048 it would be long enough by itself, and without this test every tick would analyse it
    // again.
    if (deleted_.load() || restoringPreset_.load() || copied < 2) return;
    auto joined = KXMutableAudioBuffer::createMutableCopyFromBufferArray(window);
    if (joined->numberOfSamples() == 0) return;
    const float gain = this->gain();
    joined->applyGain(gain);
    const int channel = activeChannel();
    Ref<KXMutableAudioBuffer> analysed =
        channel < 0 ? joined->createMonoBuffer() : joined->audioBufferForChannel(channel);
    Ref<KXFFTResults> results;
    if (const float* samples = analysed->bufferData()) {
        // Maps samples from -1 ... 1 to bytes, so that silence lies in the middle: -1 gives 0, 0
        // gives 127 and 1 gives 255. Louder samples are clamped, as converting an out-of-range
        // value to a byte is undefined.
        std::vector<uint8_t> wave(analysed->usableSampleCount());
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = uint8_t(std::clamp((double(samples[i]) + 1) * 255 * 0.5, 0.0, 255.0));
        publishRow(rawTap(), wave);
    }
    if (analysed->numberOfSamples() > 0) {
        // The FFT works on a copy of its own, because the extra scaling must not reach the filters
        // and display bands, which read analysed below.
        auto copy = KXMutableAudioBuffer::createMutableCopyFromBuffer(analysed);
        copy->applyGain(gain * 0.5f);
        results = fft_->processAudioBufferWithFFT(copy);
        if (results) {
            // A magnitude of 3 or more gives full brightness; 1.5 gives 127.
            const auto points = results->resultsArray();
            std::vector<uint8_t> spectrum(points.size());
            for (size_t i = 0; i < points.size(); ++i)
                spectrum[i] = uint8_t(std::clamp(double(points[i].y) / 3.0, 0.0, 1.0) * 255);
            publishRow(fftTap(), spectrum);
        }
        filters_->lockForEach([&](const Ref<AABiquadDS>& f) { f->processedAudioBuffer(analysed); });
        displayResults_.set(
            std::make_shared<const std::vector<FFTPoint>>(displayFilters_->resultsForAudioBuffer(analysed)));
    }
    // Stored even when null, which is the case without samples or without an FFT result, so that
    // readers do not go on seeing the spectrum of an earlier pass.
    results_.set(results);
    fft_->updatePublishedDataSourceValuesWithResults(results);
}

void AudioAnalysisPlugin::resetDisplayValues() { displayFilters_->resetDisplayValues(); }

// ---- filters

void AudioAnalysisPlugin::filtersChanged() { layoutGeneration_.fetch_add(1); }

// An empty name counts as taken, which makes callers fall back to a generated one. The callback
// returns true to go on and false to end the search at the first match.
bool AudioAnalysisPlugin::isThisNameUnique(const std::string& name) const {
    if (name.empty()) return false;
    bool unique = true;
    filters_->lockForEach([&](const Ref<AABiquadDS>& f) {
        if (f->nodeName() != name) return true;
        unique = false;
        return false;
    });
    return unique;
}

// The plain base "Filter" always gets a number, so the first is "Filter 1". Another base is used
// as it is when free: "Kick" stays "Kick", and a second one becomes "Kick 1". The search ends
// because the list is finite.
std::string AudioAnalysisPlugin::nextUniqueFilterNameForBasePath(const std::optional<std::string>& base) const {
    const std::string b = base && !base->empty() ? *base : std::string("Filter");
    if (b != "Filter" && isThisNameUnique(b)) return b;
    for (int i = 1;; ++i) {
        std::string candidate = b + " " + std::to_string(i);
        if (isThisNameUnique(candidate)) return candidate;
    }
}

// The name is made unique before the node is looked up, since two filters with one name would
// share an OSC node. The delegate and description are set before the filter is listed, because a
// pass can reach it from then on. Returns null if the plug-in is deleted or the node or filter
// cannot be made.
Ref<AABiquadDS> AudioAnalysisPlugin::addFilterWithName(const std::optional<std::string>& base) {
    if (deleted_.load()) return nullptr;
    std::optional<std::string> cleaned = base;
    if (base) cleaned = aanames::cleanedName(*base);
    const std::string name = nextUniqueFilterNameForBasePath(cleaned);
    auto node = space()->findNodeForAddress("/" + pluginName() + "/" + name, true);
    if (!node) return nullptr;
    node->setNodeType(kOSCNodeTypeNumber);
    auto filter = AABiquadDS::createWithNode(node);
    if (!filter) return nullptr;
    filter->setDelegate(relay_);
    filter->setUIItemDescription(uiItemDescription());
    filters_->lockAddObject(filter);
    filtersChanged();
    refreshPanel();
    return filter;
}

Ref<AABiquadDS> AudioAnalysisPlugin::filterAtIndex(int index) const { return filters_->lockObjectAtIndex(index); }

void AudioAnalysisPlugin::setSelectedFilterIndex(int index) {
    // An index outside the list becomes -1, meaning no selection.
    selectedFilterIndex_.store(index >= 0 && index < long(filters_->lockCount()) ? index : -1);
    filtersChanged();
}

void AudioAnalysisPlugin::removeSelectedBiquadDS() {
    const int index = selectedFilterIndex();
    if (index < 0) return;
    // Taken out of the list before it is torn down, so that later passes do not meet it. The
    // result is tested because the list may have become shorter since the index was set.
    if (auto f = filters_->lockTakeObjectAtIndex(index)) f->prepareToBeDeleted();
    // Without this the index would now point at the next filter, and a second click would remove
    // that one as well.
    selectedFilterIndex_.store(-1);
    filtersChanged();
}

void AudioAnalysisPlugin::removeInspectedBiquadDS() {
    std::vector<Ref<AABiquadDS>> gone;
    // Finding and removing happen under one write lock, so that the list cannot change in between.
    // The loop runs over a copy, and the filters are torn down only after the lock is released.
    filters_->writeLocked([&] {
        for (auto& f : filters_->createArrayCopy())
            if (f->inspected()) gone.push_back(f);
        for (auto& f : gone) filters_->removeObject(f);
    });
    for (auto& f : gone) f->prepareToBeDeleted();
    selectedFilterIndex_.store(-1);
    filtersChanged();
}

// Returns the name now in effect, which may differ from the typed one: typing the name of another
// filter, say "Kick", gives "Kick 1". A refused change returns the old name.
std::string AudioAnalysisPlugin::renameFilter(const Ref<AABiquadDS>& filter, const std::string& typed) {
    if (!filter) return {};
    const std::string current = filter->nodeName();
    auto cleaned = aanames::cleanedName(typed);
    // Without the comparison, confirming an unchanged name would find it taken by this same filter
    // and turn "Kick" into "Kick 1".
    if (!cleaned || *cleaned == current) return current;
    const std::string name = nextUniqueFilterNameForBasePath(*cleaned);
    if (!filter->setNodeName(name)) return current;
    filter->setUIItemDescription(uiItemDescription());
    filtersChanged();
    return name;
}

void AudioAnalysisPlugin::prepareDefaultFilters() {
    for (auto& f : filters_->lockCreateArrayCopy()) f->prepareToBeDeleted();
    filters_->lockRemoveAllObjects();
    struct Default {
        float frequency, width;
    } defaults[] = {{200, 1.5f}, {1200, 1.5f}, {8000, 2.0f}};
    for (const auto& d : defaults)
        if (auto f = addFilterWithName(std::string("Filter"))) {
            f->setFrequency(d.frequency);
            f->setWidth(d.width);
        }
}

void AudioAnalysisPlugin::autospaceAllFilters() {
    auto filters = filters_->lockCreateArrayCopy();
    const size_t n = filters.size();
    if (n == 0) return;
    // Handled apart because the width below divides by n - 1.
    if (n == 1) {
        filters[0]->setFrequency(5000);
        filters[0]->setWidth(1.5f);
        return;
    }
    // More filters get narrower bands: 11 filters give 1.0, three give 5 and are limited to 2.0,
    // and 100 are held at 0.15.
    const float width = std::clamp(10.0f / float(n - 1), 0.15f, 2.0f);
    const double low = std::log10(n < 4 ? 250.0 : n < 8 ? 200.0 : 120.0);
    const double span = std::log10(20000.0) - low;
    for (size_t i = 0; i < n; ++i) {
        // Even steps on a logarithmic scale. Three filters start at 250 Hz and land near 250, 1077
        // and 4642 Hz; dividing by n rather than n - 1 keeps the last one below 20000.
        const float t = float(i) / float(n);
        filters[i]->setWidth(width);
        filters[i]->setFrequency(std::pow(10.0f, float(double(t) * span + low)));
    }
}

// ---- names, descriptions, inspection

void AudioAnalysisPlugin::setPluginName(const std::string& name) {
    {
        // Keeps a pass from running while the nodes it publishes to are moved. The taps follow
        // afterwards, because nameTaps reads the new name.
        std::lock_guard guard(lock_);
        setPluginNameMovingNodes(name);
    }
    nameTaps();
}

// Serves both the first naming and later renames. A tap missing because its name was taken is
// tried again at the next rename. The test of deleted_ keeps a late rename from making new taps
// after the tear-down.
void AudioAnalysisPlugin::nameTaps() {
    const std::string name = pluginName();
    if (name.empty() || deleted_.load()) return;
    std::lock_guard guard(tapLock_);
    struct Tap {
        Ref<KXTapSend>* tap;
        const char* suffix;
        int64_t type;
    } taps[] = {{&fftTap_, "-FFT", KXTapTypeAudioFFT}, {&rawTap_, "-Wave", KXTapTypeAudioWave}};
    for (const auto& t : taps) {
        if (*t.tap)
            (*t.tap)->setName(name + t.suffix);
        else
            *t.tap = KXTapSend::initWithName(name + t.suffix, t.type);  // a taken name leaves it missing
    }
}

// Returns a reference of the caller's own, so a tap already handed to publishRow outlives a reset
// in prepareToBeDeleted.
Ref<KXTapSend> AudioAnalysisPlugin::fftTap() const {
    std::lock_guard guard(tapLock_);
    return fftTap_;
}
Ref<KXTapSend> AudioAnalysisPlugin::rawTap() const {
    std::lock_guard guard(tapLock_);
    return rawTap_;
}

// Sends the values as a texture one pixel high, with one pixel for each value. If the tap, the
// pool or the buffer is missing, or the copy fails, the row is dropped and the tap is not given a
// new buffer.
void AudioAnalysisPlugin::publishRow(const Ref<KXTapSend>& tap, const std::vector<uint8_t>& grey) {
    auto pool = KXBufferPool::globalKXBufferPool();
    if (!tap || !pool || grey.empty()) return;
    auto buffer = pool->allocBGRTexSized({double(grey.size()), 1});
    if (!buffer) return;
    std::vector<uint8_t> bgra(grey.size() * 4);
    for (size_t i = 0; i < grey.size(); ++i) {
        // The same value in blue, green and red makes a grey, with alpha fully opaque: 100 becomes
        // 100, 100, 100, 255.
        bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = grey[i];
        bgra[i * 4 + 3] = 255;
    }
    if (!KXBufferPool::pushProperlySizedRAM(bgra.data(), buffer)) return;
    KXBufferPool::timestampThisBuffer(buffer);
    tap->setBuffer(buffer);
}

void AudioAnalysisPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetControl_) localPresetControl_->setUIItemDescription(description + " -> Local Presets");
    if (gainSlider_) gainSlider_->setUIItemDescription(description + " -> Gain");
    if (onOffButton_) onOffButton_->setUIItemDescription(description + " -> On/Off");
    for (auto& f : filters_->lockCreateArrayCopy()) f->setUIItemDescription(description);
}

void AudioAnalysisPlugin::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    // The first test covers a call made before make() has created the controller; the second keeps
    // a deleted plug-in from being shown again.
    if (!optionsController_ || deleted_.load()) return;
    if (inspected)
        AAOptionsControllerInspector::instance()->inspectThisObject(optionsController_);
    else
        AAOptionsControllerInspector::instance()->uninspectThisObject(optionsController_);
}

// ---- snapshots

Value AudioAnalysisPlugin::createLocalPresetSnapshot() {
    // Holds only the filters, so a local preset leaves device, gain and channel alone. The key is
    // the one the full snapshot uses, which lets loadSnapshot pass its whole dictionary to the
    // method below.
    Value filters = Value::array();
    filters_->lockForEach([&](const Ref<AABiquadDS>& f) { filters.push_back(f->createSnapshot()); });
    return Value::dictionary({{"filtersArray", filters}});
}

void AudioAnalysisPlugin::loadLocalPresetSnapshot(const Value& snap) {
    // Data of the wrong form is refused before anything changes, so the present filters stay.
    if (deleted_.load() || !snap.isDictionary() || !snap["filtersArray"].isArray()) return;
    const auto& entries = snap["filtersArray"].asArray();
    std::lock_guard guard(lock_);  // no pass while the filters change
    auto current = filters_->lockCreateArrayCopy();
    const size_t n = entries.size();
    // Filters are matched to entries by position. Those beyond the last entry go: five filters
    // loading three entries lose the last two, and an empty array removes all.
    for (size_t i = n; i < current.size(); ++i) {
        filters_->lockRemoveObject(current[i]);
        current[i]->prepareToBeDeleted();
    }
    current.resize(std::min(current.size(), n));
    // Stored names go on through unique temporary names, so that two filters never share a node
    // name on the way (a list [Kick, Snare] loading [Snare, Kick]).
    for (size_t i = 0; i < current.size(); ++i)
        current[i]->setNodeName(nextUniqueFilterNameForBasePath(std::string("Renaming Filter")));
    for (size_t i = 0; i < n; ++i) {
        Ref<AABiquadDS> f = i < current.size() ? current[i] : addFilterWithName(std::nullopt);
        if (!f) continue;
        Value entry = entries[i];
        std::optional<std::string> stored;
        if (entry.isDictionary() && entry.has("nodeName")) stored = aanames::cleanedName(entry["nodeName"].toString());
        // Blanked so that the filter's own loading does not apply the name; it is set below, after
        // the check against the other filters.
        if (entry.isDictionary()) entry.set("nodeName", nullptr);
        f->loadSnapshot(entry);
        const std::string wanted = stored ? *stored : std::string();
        // Two entries both stored as "Kick" come back as "Kick" and "Kick 1". An entry without a
        // usable name gets a numbered "Filter" name.
        if (!wanted.empty() && isThisNameUnique(wanted))
            f->setNodeName(wanted);
        else
            f->setNodeName(nextUniqueFilterNameForBasePath(stored));
        f->setUIItemDescription(uiItemDescription());
    }
    filtersChanged();
    refreshPanel();
}

// Parts without a value are left out instead of being written as null, and loadSnapshot tests for
// each of them before using it.
Value AudioAnalysisPlugin::createSnapshot() {
    Value snap = KXPlugin::createSnapshot();
    snap.set("filtersArray", createLocalPresetSnapshot()["filtersArray"]);
    if (localPresetControl_) snap.set("lclPrsts", localPresetControl_->createSnapshot());
    if (gainSlider_)
        if (Value gain = gainSlider_->createSnapshot(); !gain.isNull()) snap.set("gainSlider", std::move(gain));
    if (onOffButton_)
        if (Value button = onOffButton_->createSnapshot(); !button.isNull()) snap.set("onOffButton", std::move(button));
    if (auto d = deviceID()) snap.set("deviceID", *d);
    if (auto d = outputDeviceID()) snap.set("outputDeviceID", *d);
    snap.set("activeChannel", activeChannel());
    return snap;
}

void AudioAnalysisPlugin::loadSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // When this says no, only the state of the base class is restored.
    if (!restoreContent()) return;
    if (snap.has("filtersArray")) loadLocalPresetSnapshot(snap);
    if (snap["lclPrsts"].isDictionary() && localPresetControl_)
        localPresetControl_->loadSnapshotAndOutput(snap["lclPrsts"], false);
    if (snap.has("activeChannel")) setActiveChannel(int(snap["activeChannel"].toInt(-1)));
    if (const Value& gain = snap["gainSlider"]; gain.isDictionary() && gainSlider_) {
        // The older form held only the gain factor itself.
        if (gain.size() == 1 && gain["val"].isNumber())
            setGain(float(gain["val"].toDouble(1.0)));
        else
            gainSlider_->loadSnapshot(gain);
    }
    // Without output: the device choice below restarts the analysis as the button says. The
    // older form held the bare state ({"val"}), which the button's snapshot reads too.
    if (const Value& button = snap["onOffButton"]; button.isDictionary() && onOffButton_) {
        onOffButton_->loadSnapshotAndOutput(button, false);
        analysisOn_.store(onOffButton_->boolValue());
    }
    // Comes after the filters, gain and button, because choosing the device restarts capture
    // according to analysisOn_. Without a stored device that restart has to be asked for
    // separately.
    if (snap.has("deviceID"))
        setDeviceUniqueID(snap["deviceID"].toString());
    else
        restartIfOn();
    if (snap.has("outputDeviceID")) setOutputDeviceUniqueID(snap["outputDeviceID"].toString());
}

void AudioAnalysisPlugin::setPanelRefresh(std::function<void()> refresh) {
    std::lock_guard guard(panelLock_);
    panelRefresh_ = std::move(refresh);
}

void AudioAnalysisPlugin::refreshPanel() {
    // The handler is copied under the lock and called outside it, so that it may take its time or
    // set another handler without blocking on panelLock_.
    std::function<void()> fn;
    {
        std::lock_guard guard(panelLock_);
        fn = panelRefresh_;
    }
    if (fn) fn();
    AAOptionsController::refreshIfInspected(optionsController_.get());
}

// ---- AAOptionsController

Ref<AAOptionsController> AAOptionsController::make(const Ref<AudioAnalysisPlugin>& plugin) {
    auto c = makeObject<AAOptionsController>();
    c->plugin_ = plugin;
    return c;
}

// Stored first, so that the refresh, which may run at once, already reads the new index.
void AAOptionsController::setLatentFilterIndex(int index) {
    latentFilterIndex_.store(index);
    refreshIfInspected(this);
}

void AAOptionsController::setRefreshHandler(std::function<void()> handler) { optionsRefresh() = std::move(handler); }

void AAOptionsController::refreshIfInspected(const AAOptionsController* controller) {
    // Accepts a null controller, as refreshPanel can run before one exists. The handler is tested
    // as well, because calling an empty std::function throws.
    if (controller && controller->inspected() && optionsRefresh()) optionsRefresh()();
}
