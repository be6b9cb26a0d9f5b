/*
 * Plays whatever a named tap publishes: loading an item points the tap receiver at the item's
 * receiver name, and a render pass copies the receiver's buffer into a new frame. The label and
 * button state are derived from the receiver's name and current sender, stored under lock_ and
 * announced through a single observer slot. lock_ is not recursive, so item delegates and the
 * observer are called only after it is released. Changes to the tap or the item come back in
 * through the delegate methods, which rename the receiver or switch the file player to this
 * source.
 */
#include "app/players/sources/receiver/MediaPlayerReceiver.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/receiver/ReceiverPlayerStripView.h"
#include "app/render/layers/Layer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

// Size is not offered as a setting because allocAndRenderFrame takes it from the tap's buffer, and
// setPlayerSize is empty for this source.
JEXO_REGISTER_SOURCE_KIND(MediaPlayerReceiver,
                          (SourceKindTraits{.type = SourceType::Receiver,
                                            .itemTypes = {kxfiletype::LiveInput, kxfiletype::VideoReceiver,
                                                          kxfiletype::SyphonServer, kxfiletype::PluginReceiver,
                                                          kxfiletype::WindowInput, kxfiletype::BlackMagicInput,
                                                          kxfiletype::DisplayInput, kxfiletype::NDIClient},
                                            .listsPlayerSize = false,
                                            .listsPlayerFPS = false}))

Hook<void(MediaPlayerReceiver::TapOrigin, const std::string&)> MediaPlayerReceiver::inspectTapOrigin(
    "MediaPlayerReceiver::inspectTapOrigin");
Hook<std::optional<std::string>(const Ref<Object>&)> MediaPlayerReceiver::tapOwnerName(
    "MediaPlayerReceiver::tapOwnerName");

namespace {
// The types whose origin can be shown: all but shared-frame receivers (32) and effect outputs (1024).
constexpr int64_t kShowableTapTypes = 0xFBDF;

int64_t typeMask(const Ref<KXTapSend>& publisher) { return publisher ? (publisher->type() & 0xFFFF) : 0; }

// The hook is not asked about a null owner, and an owner it does not know becomes "".
std::string ownerName(const Ref<Object>& owner) {
    return owner ? MediaPlayerReceiver::tapOwnerName(owner).value_or("") : std::string();
}
}  // namespace

// No publisher gives mask 0 and leaves at the first test, so publisher is not null below it. Type
// 192 (0xC0) has none of the low five bits and is not equal to 64, so it falls through to the 0x80
// row; 576 (0x240) has neither 0x80 nor 0x100 and ends at the 0x200 row.
MediaPlayerReceiver::TapOriginTarget MediaPlayerReceiver::tapOriginFor(const Ref<KXTapSend>& publisher) {
    const int64_t t = typeMask(publisher);
    if (!(t & kShowableTapTypes)) return {};
    // First matching row wins: a Blackmagic (192) or NDI (576) input also carries bit 64.
    if (t & 0x1F) {
        // An owner that is null or no Layer still gives the Layer origin, with an empty name.
        auto layer = std::dynamic_pointer_cast<Layer>(publisher->layerPtr());
        return {TapOrigin::Layer, layer ? layer->layerName().value_or("") : std::string()};
    }
    if (t == KXTapTypeVideoInput) return {TapOrigin::CaptureInput, ownerName(publisher->vidInPtr())};
    if (t == KXTapTypePlugin) return {TapOrigin::Plugin, ownerName(publisher->pluginPtr())};
    if (t & 0x80) return {TapOrigin::BMVideoInput, publisher->name()};
    if (t & 0x100) return {TapOrigin::Display, publisher->name()};
    if (t == KXTapTypeWindowInput) return {TapOrigin::Window, ownerName(publisher->windowPtr())};
    if (t & 0x200) return {TapOrigin::NDI, ownerName(publisher->ndiVidInPtr())};
    return {};
}

Ref<MediaPlayerReceiver> MediaPlayerReceiver::make() {
    Ref<MediaPlayerReceiver> player = makeObject<MediaPlayerReceiver>();
    player->finishInit();
    return player;
}

MediaPlayerReceiver::MediaPlayerReceiver() { sourceType_ = SourceType::Receiver; }

// Defined with its kind: the file player includes none of its kinds.
Ref<MediaPlayerReceiver> FilePlayer::srcReceiver() const {
    return std::dynamic_pointer_cast<MediaPlayerReceiver>(sourcePlayer(SourceType::Receiver));
}

// Runs after construction because the delegate must be a reference to the finished, owned object.
// receiver_ is set only here; later changes of tap rename it and do not replace it.
void MediaPlayerReceiver::finishInit() {
    receiver_ = KXTapReceive::initWithTapNamed(std::nullopt);
    receiver_->setDelegate(selfRef<MediaPlayerReceiver>());
}

void MediaPlayerReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (receiver_) receiver_->prepareToBeDeleted();
    {
        std::lock_guard lock(lock_);
        labelObserver_ = nullptr;  // it may hold the strip that holds this player
    }
    MediaPlayer::prepareToBeDeleted();
}

Ref<KXFile> MediaPlayerReceiver::currentFile() const {
    std::lock_guard lock(lock_);
    return currentFile_;
}

std::optional<std::string> MediaPlayerReceiver::receiverNameOf(const Ref<KXFile>& item) {
    auto* carrier = dynamic_cast<const TapCarrierProtocol*>(item.get());
    return carrier ? carrier->receiverName() : std::nullopt;
}

void MediaPlayerReceiver::setCurrentFile(const Ref<KXFile>& item) {
    Ref<KXFile> old;
    {
        std::lock_guard lock(lock_);
        // Loading the same item again ends here, so the player is not registered with it twice.
        if (currentFile_ == item) return;
        old = std::move(currentFile_);
        currentFile_ = item;
    }
    // The delegate calls run with lock_ released: an item that answered by calling statusForFile
    // would wait for lock_ on the thread that holds it.
    Ref<Object> self = selfRef<MediaPlayerReceiver>();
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
        // An item without a receiver name leaves the receiver on the name it had. The name must be
        // set before updateCurrentLabel, which reads it back from the receiver.
        if (std::optional<std::string> name = receiverNameOf(item)) receiver_->setName(name);
    }
    resetFilePlayerForNewItem();
    updateCurrentLabel();
}

// The frame gets its own copy of the tap's buffer. With no buffer to copy, the file player is told
// to show black and no frame is returned. The file player's size is set only when it differs: a
// 1920x1080 tap on a 1280x720 player sets it once, and later frames of that size leave it alone.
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

// The name is cleared before the label is refreshed, since the label is built from the receiver's
// name.
void MediaPlayerReceiver::eject() {
    if (deleted()) return;
    receiver_->setName(std::nullopt);
    setCurrentFile(nullptr);
    updateCurrentLabel();
}

void MediaPlayerReceiver::updateCurrentLabel() {
    if (deleted()) return;
    if (!dispatch::isMainThread()) {
        // The queued block keeps the player alive and checks deleted() again, because teardown may
        // run before it does.
        dispatch::main()->async([self = selfRef<MediaPlayerReceiver>()] {
            if (!self->deleted()) self->updateCurrentLabel();
        });
        return;
    }
    setReceiverLabel(receiver_->name(), (typeMask(receiver_->sender()) & kShowableTapTypes) != 0);
}

void MediaPlayerReceiver::setReceiverLabel(const std::optional<std::string>& name, bool show) {
    if (deleted()) return;
    std::function<void()> observer;
    {
        std::lock_guard lock(lock_);
        const std::string label = name.value_or("<No Src>");
        // Nothing is announced when both the label and the button state are unchanged.
        if (label == label_ && show == showInputButton_) return;
        label_ = label;
        showInputButton_ = show;
        // The observer is copied here and called after the lock is released, because the strip's
        // refresh calls currentLabel and showsInputButton, which both take lock_.
        observer = labelObserver_;
    }
    notifyLabelObserver(observer);
}

void MediaPlayerReceiver::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    MediaPlayer::setUIItemDescription(description);
    std::function<void()> observer;
    {
        std::lock_guard lock(lock_);
        observer = labelObserver_;
    }
    notifyLabelObserver(observer);
}

void MediaPlayerReceiver::notifyLabelObserver(const std::function<void()>& observer) {
    if (!observer) return;
    if (dispatch::isMainThread())
        observer();
    else
        dispatch::main()->async(observer);
}

// There is one slot, so a newly made strip takes the updates over from the one before it.
void MediaPlayerReceiver::setLabelObserver(std::function<void()> observer) {
    std::lock_guard lock(lock_);
    labelObserver_ = std::move(observer);
}

std::string MediaPlayerReceiver::currentLabel() const {
    std::lock_guard lock(lock_);
    return label_;
}

bool MediaPlayerReceiver::showsInputButton() const {
    std::lock_guard lock(lock_);
    return showInputButton_;
}

// The action does not use its sender, so none is carried (or kept alive) across the hop.
void MediaPlayerReceiver::showInputButtonUsed(Object*) {
    if (deleted() || !receiver_) return;
    if (!dispatch::isMainThread()) {
        dispatch::main()->async([self = selfRef<MediaPlayerReceiver>()] { self->showInputButtonUsed(nullptr); });
        return;
    }
    // The origin is worked out at the click from the sender of that moment, not from the state the
    // label was drawn with.
    const TapOriginTarget target = tapOriginFor(receiver_->sender());
    if (target.origin != TapOrigin::None) inspectTapOrigin(target.origin, target.name);
}

void MediaPlayerReceiver::tapReceiveChanged(KXTapReceive& changed) {
    // Losing the sender switches nothing; only a tap that is present can bring this source
    // forward.
    if (deleted() || &changed != receiver_.get() || !changed.sender()) return;
    Ref<FilePlayer> fp = filePlayer();
    if (!fp) return;
    // The tap list's locks may be held here: the switch waits for the file player's lock on a
    // worker, so that no thread waits for it under them.
    if (fp->currentMediaSourceType() == SourceType::Receiver) return;
    // The tap may be gone or the player torn down by the time the worker runs, so both are checked
    // again. The weak reference keeps a queued switch from extending the file player's life.
    dispatch::global()->async([weak = WeakRef<FilePlayer>(fp), self = selfRef<MediaPlayerReceiver>()] {
        Ref<FilePlayer> player = weak.lock();
        if (player && !self->deleted() && self->receiver_->sender()) player->useSourceType(SourceType::Receiver);
    });
}

void MediaPlayerReceiver::fileDidChange(const Ref<KXFile>& item) {
    if (deleted() || !item) return;
    if (std::optional<std::string> name = receiverNameOf(item)) receiver_->setName(name);
    updateCurrentLabel();
}

void MediaPlayerReceiver::fileWillBeDeleted(const Ref<KXFile>& item) {
    if (deleted()) return;
    // The field is cleared directly instead of through setCurrentFile, so removeDelegate is not
    // called on an item that is being deleted.
    if (item && item == currentFile()) {
        {
            std::lock_guard lock(lock_);
            currentFile_ = nullptr;
        }
        receiver_->setName(std::nullopt);
    }
    updateCurrentLabel();
}

int64_t MediaPlayerReceiver::statusForFile(const Ref<KXFile>& item) {
    // Only the current item counts as loaded. A current DisplayInput reports LoadedAndCached,
    // while a current WindowInput or SyphonServer reports plain Loaded.
    if (!item || item != currentFile()) return kxfilestatus::NotLoaded;
    const int64_t type = item->type();
    using namespace kxfiletype;
    return type == LiveInput || type == BlackMagicInput || type == DisplayInput || type == NDIClient
               ? kxfilestatus::LoadedAndCached
               : kxfilestatus::Loaded;
}

Ref<ui::View> MediaPlayerReceiver::makeStripView() {
    return deleted() ? nullptr : ReceiverPlayerStripView::initWithPlayer(selfRef<MediaPlayerReceiver>());
}
