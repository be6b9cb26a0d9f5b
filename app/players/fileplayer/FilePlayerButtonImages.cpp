// The file player's eject-button image: one tinted strip shared by every file player.
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"

namespace {
// Pairs the strip with its mutex; the code below reads, replaces and clears the image under that
// lock.
struct SharedEjectImage {
    std::mutex lock;
    Ref<ui::Image> image;
};

SharedEjectImage& shared() {
    static auto* s = new SharedEjectImage;  // process-wide, never torn down
    return *s;
}

constexpr const char* kLoadMethod = "-[FilePlayer _loadButtonImageResources]";
}  // namespace

// One registration serves the whole process, so a colour change drops the strip and posts the
// reload once, however many players exist.
void FilePlayer::observeButtonRedraws() {
    static std::once_flag once;
    std::call_once(once, [] {
        static NotificationToken token;
        token = NotificationCenter::defaultCenter().addObserver(
            kRedrawButtonsNotification, nullptr, [](const Notification&) { buttonRedrawNotification(); });
    });
}

void FilePlayer::buttonRedrawNotification() {
    {
        // The lock ends before the post: a player that answers on this thread takes the same
        // non-recursive mutex and would deadlock.
        std::lock_guard g(shared().lock);
        shared().image = nullptr;
    }
    NotificationCenter::defaultCenter().post(kReloadFPButtonImagesNotification);
}

Ref<ui::Image> FilePlayer::sharedEjectImage() {
    std::lock_guard g(shared().lock);
    return shared().image;
}

void FilePlayer::reloadFPButtonImagesNotification() {
    if (deleted_ || !ejectButton_) return;
    // The check and the build lock separately, because the build takes the mutex itself. Two
    // players may both build; the later strip replaces the earlier. A 90 by 20 strip gives 30 by
    // 20 tiles.
    if (!sharedEjectImage()) _loadButtonImageResources();
    std::lock_guard g(shared().lock);
    if (const Ref<ui::Image>& image = shared().image)
        ejectButton_->useThisImageTile(image, {image->width() / 3.0, double(image->height())});
}

void FilePlayer::_loadButtonImageResources() {
    if (!ejectButton_) {
        KXLog("\t\terr: couldn't get a color dict, %s", kLoadMethod);
        return;
    }
    std::optional<Ref<ui::Image>> tinted =
        buttonimages::tintedStrip(*ejectButton_, "FilePlayerButton-Eject", kLoadMethod);
    // Without a result the shared image stays as it was.
    if (!tinted) return;
    std::lock_guard g(shared().lock);
    shared().image = *tinted;
}
