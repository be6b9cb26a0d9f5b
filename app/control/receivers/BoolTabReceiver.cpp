/*
 * Lets incoming values select a tab by wrapping a BoolNodeReceiver. Calls on the tab go down to
 * receiver_, which holds the settings, and the receiver's delegate calls come back up and are
 * passed to the tab's own delegate with the tab as the sender. receiver_ is set by createWithSrc
 * and not by the constructor, and is used without a null check, so a tab has to be made through
 * that function.
 */
#include "app/control/receivers/BoolTabReceiver.h"

Ref<BoolTabReceiver> BoolTabReceiver::createWithSrc(const std::string& src, bool enabled) {
    Ref<BoolTabReceiver> tab = makeObject<BoolTabReceiver>(src, enabled);
    tab->receiver_ = BoolNodeReceiver::createWithSrc(src, enabled);
    // Done here because the delegate is given as a Ref to the finished tab.
    tab->receiver_->setDelegate(tab);
    return tab;
}

void BoolTabReceiver::installAsFactory() {
    DragTabReceiver::factory.install(
        [](const std::string& src, bool enabled) -> Ref<DragTabReceiver> { return createWithSrc(src, enabled); });
}

void BoolTabReceiver::prepareToBeDeleted() {
    // The receiver is torn down first, while the tab can still take its delegate calls.
    receiver_->prepareToBeDeleted();
    DragTabReceiver::prepareToBeDeleted();
}

Value BoolTabReceiver::createSnapshot() { return receiver_->createSnapshot(); }
void BoolTabReceiver::loadSnapshotAndOutput(const Value& snap, bool output) {
    receiver_->loadSnapshotAndOutput(snap, output);
}
void BoolTabReceiver::resetToDefault() { receiver_->resetToDefault(); }
bool BoolTabReceiver::defaultState() const { return receiver_->defaultState(); }
void BoolTabReceiver::echoBoolVal(bool value) {
    // The base class is told as well as the receiver; setReceiverDescription does the same.
    DragTabReceiver::echoBoolVal(value);
    receiver_->echoBoolVal(value);
}
void BoolTabReceiver::resendLastEchoMsg() { receiver_->resendLastEchoMsg(); }
void BoolTabReceiver::inspect() { BoolNodeReceiver::inspectThisObject(receiver_); }
std::string BoolTabReceiver::srcPath() const { return receiver_->srcString(); }
bool BoolTabReceiver::enabled() const { return receiver_->enabled(); }
void BoolTabReceiver::setReceiverDescription(const std::string& text) {
    DragTabReceiver::setReceiverDescription(text);
    receiver_->setReceiverDescription(text);
}

bool BoolTabReceiver::boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string& path) {
    auto d = delegate();
    // A tab without a delegate accepts every path, as the receiver itself does.
    return !d || d->boolReceiverIsPathSafe(*this, path);
}
void BoolTabReceiver::boolReceiverValueReceived(BoolNodeReceiver*, bool value) {
    if (auto d = delegate()) d->boolReceiverValueReceived(*this, value);
}
void BoolTabReceiver::boolReceiverToggleReceived(BoolNodeReceiver*) {
    if (auto d = delegate()) d->boolReceiverToggleReceived(*this);
}
void BoolTabReceiver::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) {
    if (auto d = delegate()) d->boolReceiverValReceivedButNoActionTaken(*this);
}
