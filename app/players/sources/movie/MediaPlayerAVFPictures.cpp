// The movie source's path for animated GIFs and PDFs.
#include <algorithm>

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"

void MediaPlayerAVF::loadPictureSequence(const Ref<KXFile>& item, const Value& attributes) {
    const bool gif = item->type() == kxfiletype::GIF;
    const std::string path = item->filePath();
    Ref<PictureSequenceHolder> holder;
    {
        std::lock_guard lock(renderLock_);
        // A holder of the right kind is used again for the next file; changing between GIF and PDF
        // needs a new one.
        const bool fits =
            pictureHolder_ && (gif ? pictureHolder_->isGIFPlayerHolder() : pictureHolder_->isPDFPlayerHolder());
        if (!fits) {
            // Detached before it is replaced, so that an old holder kept alive elsewhere no longer
            // has this player as its delegate.
            if (pictureHolder_) pictureHolder_->setDelegate(nullptr);
            pictureHolder_ = gif ? Ref<PictureSequenceHolder>(GIFPlayerHolder::init())
                                 : Ref<PictureSequenceHolder>(PDFPlayerHolder::init());
            pictureHolder_->setDelegate(selfRef<MediaPlayerAVF>());
        }
        // The local reference lets the size and load calls below run without renderLock_, even if
        // the member is replaced meanwhile.
        holder = pictureHolder_;
        // The comparison has to come before playerHolder_ is overwritten, since it asks whether
        // the movie holder was the one in use.
        if (avfHolder_ && playerHolder_.get() == avfHolder_.get()) avfHolder_->unload();
        playerHolder_ = holder;
        lentBy_ = nullptr;
        // audioLock_ is taken inside renderLock_. Code that needs both must keep this order or
        // risk a deadlock.
        std::lock_guard audio(audioLock_);
        audioHolder_ = nullptr;
    }
    // Pictures within the largest texture; PDF pages drawn at most at the canvas size.
    const double side = double(maxTextureSide());
    gfx::Size bound{side, side};
    const gfx::Size canvas = RenderContext::canvasSize();
    // On a 1920 by 1080 canvas a PDF is bound to that size, or to the texture limit where smaller.
    // A canvas below 1 in either direction is ignored and the texture limit stands alone.
    if (!gif && canvas.width >= 1 && canvas.height >= 1)
        bound = {std::min(side, canvas.width), std::min(side, canvas.height)};
    holder->setMaxPictureSize(bound);
    {
        // Set before the load starts and left in place if it fails, so currentFile_ also names a
        // file that could not be opened.
        std::lock_guard lock(fileLock_);
        currentFile_ = item;
        attribDictForFileBeingLoaded_ = attributes;
    }
    if (holder->loadFileAtPath(path)) {
        finishLoadingFile();
    } else {
        {
            std::lock_guard lock(stateLock_);
            durationInSeconds_ = 0;
        }
        // The failure is recorded before loading is marked as ended, so there is no step at which
        // the load is neither running nor failed.
        loadFailed_ = true;
        isLoading_ = false;
        KXLog("\t\terr: couldn't load the %s %s: %s", gif ? "GIF" : "PDF", path.c_str(), holder->lastError().c_str());
    }
    if (Ref<FilePlayer> fp = filePlayer()) {
        fp->setCleanApertureSettings(gfx::Rect{0, 0, 1, 1});
        fp->setRenderedNewFileFirstFrame(false);
    }
}
