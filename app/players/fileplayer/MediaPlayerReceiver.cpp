/*
 * Plays the buffers that a tap receiver picks up under the name carried by the loaded item.
 * Loading names the receiver and registers this player as the item's delegate, so later edits or
 * deletion of the item reach the receiver too; each render pass then copies the receiver's buffer
 * into a frame. When a sender appears, the player asks the file player to switch to it. The
 * current file, the label and the input-button flag are shared between threads under lock_.
 */
#include "app/players/fileplayer/MediaPlayerReceiver.h"

#include "app/players/fileplayer/FilePlayer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

// The receiver's delegate is a reference to this object, so it is set in finishInit, after
// makeObject has returned, and not in the constructor.
Ref<MediaPlayerReceiver> MediaPlayerReceiver::make() {
    Ref<MediaPlayerReceiver> player = makeObject<MediaPlayerReceiver>();
    player->finishInit();
    return player;
}

MediaPlayerReceiver::MediaPlayerReceiver() { sourceType_ = 4; }

void MediaPlayerReceiver::finishInit() {
    receiver_ = KXTapReceive::initWithTapNamed(std::nullopt);
    receiver_->setDelegate(selfRef<MediaPlayerReceiver>());
}

// The receiver is torn down before the base; a second call returns at once.
void MediaPlayerReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (receiver_) receiver_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

Ref<KXFile> MediaPlayerReceiver::currentFile() const {
    std::lock_guard lock(lock_);
    return currentFile_;
}

// Null items and items that carry no tap both give nullopt, as dynamic_cast of a null pointer is
// null.
std::optional<std::string> MediaPlayerReceiver::receiverNameOf(const Ref<KXFile>& item) {
    auto* carrier = dynamic_cast<const TapCarrierProtocol*>(item.get());
    return carrier ? carrier->receiverName() : std::nullopt;
}

void MediaPlayerReceiver::setCurrentFile(const Ref<KXFile>& item) {
    Ref<KXFile> old;
    {
        std::lock_guard lock(lock_);
        // Loading the same item again must not register the delegate a second time.
        if (currentFile_ == item) return;
        old = std::move(currentFile_);
        currentFile_ = item;
    }
    Ref<Object> self = selfRef<MediaPlayerReceiver>();
    // Done after lock_ is released, because the delegate callbacks of this class take that lock
    // too.
    if (old) old->removeDelegate(self, true);
    if (item) item->addDelegate(self, true);
}

void MediaPlayerReceiver::loadFile(const Ref<KXFile>& item, const Value&) {
    if (deleted()) return;
    if (!item) {
        KXLog("\t\terr: fileClip was nil");
        setCurrentFile(nullptr);
    } else {
        setCurrentFile(item);
        // An item without a receiver name leaves the receiver's name as it was; eject and
        // fileWillBeDeleted are what clear it.
        if (std::optional<std::string> name = receiverNameOf(item)) receiver_->setName(name);
    }
    resetFilePlayerForNewItem();
    updateCurrentLabel();
}

// The frame gets its own copy of the buffer, so it does not depend on what the receiver does with
// its buffer afterwards. Without a buffer the file player is told to show black; if the pool can't
// supply an fbo or a depth buffer, the pass just yields no frame.
Ref<KXFrame> MediaPlayerReceiver::allocAndRenderFrame() {
    if (deleted() || !receiver_) return nullptr;
    Ref<KXBuffer> copy;
    if (Ref<KXBuffer> buffer = receiver_->allocAndSafelyGetBuffer()) copy = buffer->copy();
    Ref<FilePlayer> fp = filePlayer();
    if (!copy) {
        if (fp) fp->setQuicktimeWantsBlackFrame();
        return nullptr;
    }
    const gfx::Size size = copy->srcRect().size;
    // The player takes on the size of the incoming picture, and is told only when that size
    // changes.
    if (fp && !(fp->playerSize() == size)) fp->setPlayerSize(size);
    Ref<KXBuffer> fbo = bufferPool_ ? bufferPool_->allocFBO() : nullptr;
    Ref<KXBuffer> depth = bufferPool_ ? bufferPool_->allocDepthSized(size) : nullptr;
    if (!fbo || !depth) return nullptr;
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(copy);
    frame->setFbo(fbo);
    frame->setDepth(depth);
    return frame;
}

void MediaPlayerReceiver::eject() {
    if (deleted()) return;
    receiver_->setName(std::nullopt);
    setCurrentFile(nullptr);
    updateCurrentLabel();
}

void MediaPlayerReceiver::updateCurrentLabel() {
    if (deleted()) return;
    if (!dispatch::isMainThread()) {
        // The label is worked out on the main thread; the player may be deleted while the block
        // waits, hence the second check.
        dispatch::main()->async([self = selfRef<MediaPlayerReceiver>()] {
            if (!self->deleted()) self->updateCurrentLabel();
        });
        return;
    }
    Ref<KXTapSend> sender = receiver_->sender();
    const int64_t mask = sender ? (sender->type() & 0xFFFF) : 0;
    // 0xFBDF leaves out the bits 0x0400 and 0x0020 of the low 16. A sender type of 0x0420
    // therefore hides the button, 0x0421 shows it, and no sender counts as 0 and hides it.
    setReceiverLabel(receiver_->name(), (mask & 0xFBDF) != 0);
}

void MediaPlayerReceiver::setReceiverLabel(const std::optional<std::string>& name, bool show) {
    if (deleted()) return;
    std::lock_guard lock(lock_);
    label_ = name.value_or("<No Src>");
    showInputButton_ = show;
}

std::string MediaPlayerReceiver::currentLabel() const {
    std::lock_guard lock(lock_);
    return label_;
}

bool MediaPlayerReceiver::showsInputButton() const {
    std::lock_guard lock(lock_);
    return showInputButton_;
}

void MediaPlayerReceiver::tapReceiveChanged(KXTapReceive& changed) {
    if (deleted() || &changed != receiver_.get() || !changed.sender()) return;
    Ref<FilePlayer> fp = filePlayer();
    if (!fp) return;
    // The tap list's locks may be held here: the switch waits for the file player's lock on a
    // worker, so that no thread waits for it under them.
    if (fp->currentMediaSourceType() == 4) return;
    // The file player is held weakly, so a waiting block doesn't prolong its life. The sender may
    // have gone by the time the block runs, so it is asked for again.
    dispatch::global()->async([weak = WeakRef<FilePlayer>(fp), self = selfRef<MediaPlayerReceiver>()] {
        Ref<FilePlayer> player = weak.lock();
        if (player && !self->deleted() && self->receiver_->sender()) player->useSourceType(4);
    });
}

void MediaPlayerReceiver::fileDidChange(const Ref<KXFile>& item) {
    if (deleted() || !item) return;
    // Takes over a changed name without a full loadFile, so the file player is not reset.
    if (std::optional<std::string> name = receiverNameOf(item)) receiver_->setName(name);
    updateCurrentLabel();
}

void MediaPlayerReceiver::fileWillBeDeleted(const Ref<KXFile>& item) {
    if (deleted()) return;
    if (item && item == currentFile()) {
        {
            std::lock_guard lock(lock_);
            // Cleared directly and not through setCurrentFile, so removeDelegate is not called on
            // an item that is being deleted.
            currentFile_ = nullptr;
        }
        receiver_->setName(std::nullopt);
    }
    updateCurrentLabel();
}

int64_t MediaPlayerReceiver::statusForFile(const Ref<KXFile>& item) {
    // The null check comes first: with nothing loaded, a null item would otherwise equal the
    // current file.
    if (!item || item != currentFile()) return 1;
    const int64_t type = item->type();
    return type == 5 || type == 32 || type == 40 || type == 43 ? 12 : 11;
}
