/*
 * Guards a port's label and address with one mutex and advances the shared settings counter on
 * each setter call, even when the value stays the same.
 */
#include "platform/osc/OSCOutPort.h"

std::string OSCOutPort::portLabel() const {
    std::lock_guard lk(lock_);
    return label_;
}

void OSCOutPort::setPortLabel(const std::string& label) {
    std::lock_guard lk(lock_);
    label_ = label;
    settingsChanged();
}

std::string OSCOutPort::addressString() const {
    std::lock_guard lk(lock_);
    return address_;
}

uint16_t OSCOutPort::port() const {
    std::lock_guard lk(lock_);
    return port_;
}

void OSCOutPort::setAddressString(const std::string& address, uint16_t port) {
    std::lock_guard lk(lock_);
    address_ = address;
    port_ = port;
    settingsChanged();
}

void OSCOutPort::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    // Counted after the base teardown, so a choice renewed on the new count finds it done.
    settingsChanged();
}
