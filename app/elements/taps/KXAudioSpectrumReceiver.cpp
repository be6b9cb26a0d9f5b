/*
 * Keeps one audio input device joined according to the pop-up's choice and measures its latest
 * buffer when asked. A choice, a snapshot load or setEnabled(true) ends in bang, which compares
 * the wanted device with the current one and calls _stop and _start under switchLock_. The device
 * then delivers buffers through Listener, which stores the newest and tells the delegate. The
 * audioSpectrum and peakValue readers take that buffer and do their measuring on the caller's
 * thread.
 */
#include "app/elements/taps/KXAudioSpectrumReceiver.h"

#include "app/audio/KXAudioManager.h"
#include "platform/foundation/Log.h"

// What the device holds: a weak way back, so a device never keeps the element alive.
class KXAudioSpectrumReceiver::Listener : public KXAudioInputDeviceDelegate {
public:
    explicit Listener(WeakRef<KXAudioSpectrumReceiver> owner) : owner_(std::move(owner)) {}
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer) override {
        // Locking gives a strong reference for the length of the call, so the element cannot be
        // destroyed halfway through it; once the element is gone the callback does nothing.
        if (Ref<KXAudioSpectrumReceiver> o = owner_.lock()) o->audioDeviceDidReceiveAudioBuffer(device, buffer);
    }
    void audioDeviceWasRemoved(KXAudioDevice& device) override {
        if (Ref<KXAudioSpectrumReceiver> o = owner_.lock()) o->audioDeviceWasRemoved(device);
    }

private:
    WeakRef<KXAudioSpectrumReceiver> owner_;
};

Ref<KXAudioSpectrumReceiver> KXAudioSpectrumReceiver::make() {
    Ref<KXAudioSpectrumReceiver> element = makeObject<KXAudioSpectrumReceiver>();
    // Runs after makeObject because it needs selfRef and shared_from_this, which work only once a
    // Ref owns the object.
    element->generalInit();
    return element;
}

void KXAudioSpectrumReceiver::generalInit() {
    filters_ = KXAudioBiquadFilterArray::make();
    listener_ = std::make_shared<Listener>(selfRef<KXAudioSpectrumReceiver>());
    popUpButton_ = PopUpButtonUIObject::make();
    popUpButton_->setTarget(shared_from_this());
    popUpButton_->setAction([](const Ref<Object>& target, const Ref<Object>&) {
        if (auto self = std::dynamic_pointer_cast<KXAudioSpectrumReceiver>(target)) self->popUpButtonUsed();
    });
    popUpButton_->addItemsWithTitles({"Off", "<Default>"});
    _updatePopUpButton();
    // Index 1 is "<Default>" both in the starting list and in the menu rebuilt from the devices,
    // so this holds whether or not any inputs were found.
    popUpButton_->selectItemAtIndex(1, false);
    setTitle("Choose Audio Input:");
    // Held weakly, so the observer does not keep the element alive.
    WeakRef<KXAudioSpectrumReceiver> weak = selfRef<KXAudioSpectrumReceiver>();
    devicesToken_ = NotificationCenter::defaultCenter().addObserver(KXAudioDevicesChangedNotification, nullptr,
                                                                    [weak](const Notification&) {
                                                                        if (auto self = weak.lock())
                                                                            self->_updatePopUpButton();
                                                                    });
}

KXAudioSpectrumReceiver::~KXAudioSpectrumReceiver() {
    // Covers an element dropped without an explicit prepareToBeDeleted, so the observer and the
    // device are still let go.
    if (!objectDeleted()) prepareToBeDeleted();
}

void KXAudioSpectrumReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (devicesToken_) NotificationCenter::defaultCenter().removeObserver(devicesToken_);
    devicesToken_.reset();
    {
        // Leaving the device under switchLock_ keeps it from interleaving with a switch that bang
        // is carrying out.
        std::lock_guard sw(switchLock_);
        _stop();
    }
    if (popUpButton_) popUpButton_->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

void KXAudioSpectrumReceiver::_updatePopUpButton() {
    if (objectDeleted()) return;
    const std::vector<Ref<KXAudioDevice>> inputs = KXAudioManager::defaultManager()->inputs()->lockCreateArrayCopy();
    if (inputs.empty()) return;
    Ref<KXMenuRep> menu = KXMenuRep::initWithTitle(std::string("Audio Inputs"));
    // The two fixed entries come first in the same order as in generalInit: inputs A and B give
    // "Off", "<Default>", A, B.
    for (const char* title : {"Off", "<Default>"}) menu->addItem(KXMenuItemRep::initWithTitle(std::string(title)));
    for (const Ref<KXAudioDevice>& d : inputs) menu->addItem(KXMenuItemRep::initWithTitle(d->deviceName()));
    popUpButton_->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

void KXAudioSpectrumReceiver::popUpButtonUsed() {
    if (!objectDeleted()) bang();
}

void KXAudioSpectrumReceiver::bang() {
    if (objectDeleted()) return;
    std::lock_guard sw(switchLock_);
    // No selection counts as no input: the device is left and nothing is started.
    if (!popUpButton_->selectedItem()) {
        _stop();
        return;
    }
    Ref<KXAudioDevice> current = inputDevice();
    if (!current) {
        _start();
        return;
    }
    // "<Default>" names the default input by another name: compare the devices.
    const std::string title = popUpButton_->titleOfSelectedItem();
    // With "<Default>" chosen and the default input already joined, the names differ but the
    // lookup returns the same device, so listening goes on without a gap. Choosing "Off" matches
    // neither test; _stop then leaves the device and _start returns early.
    if (current->deviceName() == title || KXAudioManager::defaultManager()->deviceNamed(title) == current) return;
    _stop();
    _start();
}

void KXAudioSpectrumReceiver::_start() {
    // The switch is tested here rather than in bang, so a choice made while disabled is remembered
    // by the pop-up but joins nothing until setEnabled(true).
    if (!enabled_.load() || objectDeleted()) return;
    const std::string title = popUpButton_->titleOfSelectedItem();
    if (title == "Off") return;
    Ref<KXAudioDevice> device = KXAudioManager::defaultManager()->deviceNamed(title);
    if (!device) return;  // a device missing since the choice: idle
    {
        std::lock_guard lock(bankLock_);
        // The bank is set for this device's sample rate before the device is joined, so its first
        // buffer is not measured with the previous device's settings.
        filters_->setPointCount(kBands, device->sampleRate());
    }
    {
        std::lock_guard lock(deviceLock_);
        // Stored before joining, because audioDeviceWasRemoved clears the pointer only if it
        // already names the device that is going.
        inputDevice_ = device;
    }
    // Joined unlocked: the device may start, and its callback takes only bufferLock_.
    device->addInputDelegate(listener_);
}

void KXAudioSpectrumReceiver::_stop() {
    Ref<KXAudioDevice> old;
    {
        std::lock_guard lock(deviceLock_);
        // Swapping takes the device out in one step, so the delegate is removed from it once; a
        // second _stop finds null and does nothing.
        old.swap(inputDevice_);
    }
    if (old) old->removeInputDelegate(listener_.get());
}

Ref<KXAudioDevice> KXAudioSpectrumReceiver::inputDevice() const {
    std::lock_guard lock(deviceLock_);
    return inputDevice_;
}

void KXAudioSpectrumReceiver::setEnabled(bool flag) {
    // Set before bang, since _start reads it and would otherwise refuse to start.
    enabled_.store(flag);
    if (flag) {
        bang();
    } else if (!objectDeleted()) {
        std::lock_guard sw(switchLock_);
        _stop();
    }
}

void KXAudioSpectrumReceiver::setDelegate(const Ref<Object>& delegate) {
    // Clearing first means an object of the wrong type leaves no delegate at all instead of the
    // previous one.
    storeDelegate(nullptr);
    if (dynamic_cast<KXAudioSpectrumReceiverDelegate*>(delegate.get())) storeDelegate(delegate);
}

void KXAudioSpectrumReceiver::audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>& buffer) {
    if (!buffer) return;
    {
        // The buffer is stored and the lock released before the delegate is told, so a delegate
        // may call audioSpectrum from its callback: it gets this buffer and does not block on a
        // mutex its own thread holds.
        std::lock_guard lock(bufferLock_);
        mostRecentBuffer_ = buffer;
    }
    Ref<Object> delegate = delegateObject();
    if (auto* d = dynamic_cast<KXAudioSpectrumReceiverDelegate*>(delegate.get())) d->audioSpectrumUpdated(this);
}

void KXAudioSpectrumReceiver::audioDeviceWasRemoved(KXAudioDevice& device) {
    // Dropped without leaving it: the device is going and clears its lists itself.
    std::lock_guard lock(deviceLock_);
    // Compared by identity, so a late notice from a device already switched away from does not
    // clear the current one.
    if (inputDevice_.get() == &device) inputDevice_.reset();
}

std::optional<std::vector<float>> KXAudioSpectrumReceiver::audioSpectrum() {
    Ref<KXAudioBuffer> buffer;
    {
        std::lock_guard lock(bufferLock_);
        buffer = mostRecentBuffer_;
    }
    if (!buffer) return std::nullopt;
    Ref<KXMutableAudioBuffer> mono = buffer->createMonoBuffer();
    // Held for the whole measure: it keeps a switch from resizing the bank midway and keeps two
    // readers from mixing their results.
    std::lock_guard lock(bankLock_);
    // Sizes the bank from the buffer only when it does not yet have 16 bands; otherwise the rate
    // set by _start stays.
    if (filters_->count() != kBands) filters_->setPointCount(kBands, mono->sampleRate());
    std::vector<float> levels = filters_->justValueResultsForAudioBuffer(mono);
    filters_->resetDisplayValues();
    return levels;
}

float KXAudioSpectrumReceiver::peakValue() {
    Ref<KXAudioBuffer> buffer;
    {
        std::lock_guard lock(bufferLock_);
        buffer = mostRecentBuffer_;
    }
    // A largest sample magnitude of 0.25 reads as 2.5. The value is not clamped.
    return buffer ? buffer->computePeak() * 10.0f : 0.0f;
}

Value KXAudioSpectrumReceiver::createSnapshot() { return createSnapshotWithPopUp(*popUpButton_); }

void KXAudioSpectrumReceiver::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    loadSnapshotWithPopUp(snap, *popUpButton_, "-[KXAudioSpectrumReceiver loadSnapshot:]");
    // Follows the restored choice; if it names the device already joined, bang leaves that device
    // running.
    bang();
}

void KXAudioSpectrumReceiver::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    // "Layer" with key "in" becomes "Layer -> Audio Spectrum UI 'in'".
    const std::string text = description + " -> Audio Spectrum UI '" + key() + "'";
    ElementBox::setUIItemDescription(text);
    popUpButton_->setUIItemDescription(text);
}
