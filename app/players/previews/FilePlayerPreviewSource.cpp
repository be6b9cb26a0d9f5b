/*
 * Adapts one file player to the preview source interface. Frames, upkeep and descriptions pass
 * straight through to the player, which also supplies the source menu and its pop-up. The
 * constructor enters the player in a shared registry and tries a starting source by menu title;
 * ejectAll() walks that registry, and prepareToBeDeleted() takes the player out again.
 */
#include "app/players/previews/FilePlayerPreviewSource.h"

#include "app/foundation/menus/KXMenuRep.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/basics/WeakRegistry.h"

namespace {
// The players of the live preview sources.
const Ref<MutNRLockArray<FilePlayer>>& previewPlayers() {
    // The pointer is never deleted, so the registry outlasts static destruction and a source torn
    // down at exit can still leave it.
    static const auto* players = weakregistry::make<FilePlayer>();
    return *players;
}
}  // namespace

FilePlayerPreviewSource::FilePlayerPreviewSource(gfx::Size size, const std::string& title)
    : player_(FilePlayer::make()) {
    player_->setLayerMode(false);
    player_->setPlayerSize(size);
    previewPlayers()->lockAddObject(player_);
    // The result is ignored: an unknown title does not make construction fail.
    useSourceNamed(title);
}

void FilePlayerPreviewSource::ejectAll() {
    // As the eject button does: the last picture goes too, as a new player shows none.
    for (const Ref<FilePlayer>& player : previewPlayers()->lockCreateArrayCopyFromObjects()) player->ejectButtonUsed();
}

void FilePlayerPreviewSource::installAsMaker() {
    AssetPreviewSource::maker.install([](gfx::Size size, const std::string& title) {
        return std::shared_ptr<AssetPreviewSource>(std::make_shared<FilePlayerPreviewSource>(size, title));
    });
}

Ref<KXFrame> FilePlayerPreviewSource::allocAndRenderFrame() { return player_->allocAndRenderFrame(); }

void FilePlayerPreviewSource::renderUpkeep() { player_->renderUpkeep(); }

bool FilePlayerPreviewSource::playing() const { return player_->currentFile() != nullptr; }

bool FilePlayerPreviewSource::useSourceNamed(const std::string& title) {
    Ref<KXMenuRep> menu = title.empty() ? nullptr : player_->sourcesMenu();
    Ref<KXMenuItemRep> item = menu ? menu->hierItemWithTitle(title) : nullptr;
    // A menu item that carries no object counts as no match, and the current source stays.
    if (!item || !item->representedObject()) return false;
    player_->sourcesPopUpEntryChosen(item->representedObject());
    return true;
}

Ref<ui::View> FilePlayerPreviewSource::strip(const gfx::Rect& frame) {
    std::lock_guard lock(stripLock_);
    // The control is built once. Later calls return the same one and ignore their frame argument.
    if (!strip_) {
        strip_ = PopUpButtonUIObjectControl::initWithFrame(frame);
        strip_->setPreventClickInspect(true);
        // Keeps its place under the top edge as the pane grows.
        strip_->setAutoresizingMask(ui::kViewMaxXMargin | ui::kViewMinYMargin);
        if (Ref<PopUpButtonUIObject> popUp = player_->sourcesPopUpButton()) popUp->addView(strip_->viewLink());
    }
    return strip_;
}

Ref<PopUpButtonUIObjectControl> FilePlayerPreviewSource::stripControl() const {
    std::lock_guard lock(stripLock_);
    return strip_;
}

void FilePlayerPreviewSource::setUIItemDescription(const std::string& description) {
    player_->setUIItemDescription(description);
}

void FilePlayerPreviewSource::prepareToBeDeleted() {
    // The player leaves the registry before its teardown, so that a later ejectAll() does not
    // reach it.
    weakregistry::leave(previewPlayers(), player_.get());
    player_->prepareToBeDeleted();
}
