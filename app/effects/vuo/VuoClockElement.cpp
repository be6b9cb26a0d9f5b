/*
 * Joins a float receiver to one clock node and passes each received value on as a call with the
 * element's key. The value itself stays in the receiver, where the owner reads it later; lock_
 * guards the clock's name and the callback.
 */
#include "app/effects/vuo/VuoClockElement.h"

namespace {
std::string sourceFor(const std::string& clock, VuoClockElement::Kind kind) {
    return "/" + clock + (kind == VuoClockElement::Kind::BPM ? "/BPM" : "/MeasurePosition");
}
}  // namespace

Ref<VuoClockElement> VuoClockElement::createForKey(const std::string& key, Kind kind,
                                                   std::function<void(const std::string&)> changed) {
    Ref<VuoClockElement> e = makeObject<VuoClockElement>();
    e->key_ = key;
    e->kind_ = kind;
    e->changed_ = std::move(changed);
    // The clock's values reach the composition as they are: no scaling into a range.
    e->receiver_ = FloatNodeReceiver::createWithSrc(sourceFor(kDefaultClockName, kind), true);
    e->receiver_->setNormalizedFlag(false);
    e->receiver_->setScaleFlag(false);
    e->receiver_->setEchoAllowed(false);
    e->receiver_->setDelegate(std::static_pointer_cast<Object>(e));
    return e;
}

void VuoClockElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(lock_);
        // Cleared under the lock, so a value arriving later finds no callback; a bang that has
        // already copied it still tests objectDeleted.
        changed_ = nullptr;
    }
    if (receiver_) receiver_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

std::string VuoClockElement::clockName() const {
    std::lock_guard lock(lock_);
    return clockName_;
}

void VuoClockElement::setClockName(const std::string& name) {
    if (objectDeleted() || name.empty()) return;
    {
        std::lock_guard lock(lock_);
        clockName_ = name;
    }
    // The kind stays as created and only the node changes: "Studio" on a BPM element listens to
    // "/Studio/BPM".
    receiver_->setSrcString(sourceFor(name, kind_));
}

double VuoClockElement::lastReceivedVal() const { return receiver_ ? receiver_->lastReceivedVal() : 0; }

void VuoClockElement::bang() {
    std::function<void(const std::string&)> fn;
    {
        std::lock_guard lock(lock_);
        // Copied so that the call runs without the lock, and the owner may call clockName or
        // setClockName from inside it.
        fn = changed_;
    }
    if (fn && !objectDeleted()) fn(key_);
}

void VuoClockElement::floatReceiverValueReceived(FloatNodeReceiver*, double) { bang(); }
