/*
 * Shows a still picture: loading an item decodes it into one pool buffer, and a render pass wraps
 * a copy of that buffer in a new frame. loadFile decodes and then swaps the result into
 * lastBuffer_ under renderLock_, where allocAndRenderFrame picks it up together with a flag that
 * asks for one resize of the file player. A second lock guards the image-source element, whose
 * picks come back through imgSrcElementUsed and can make the file player replay the item through a
 * style. No method here holds both locks at once.
 */
#include "app/players/sources/image/MediaPlayerIMG.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/holders/PictureSequenceItem.h"
#include "platform/bufferpool/KXBitmapData.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/image/ImageReader.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerIMG,
                          (SourceKindTraits{
                              .type = SourceType::Image, .itemTypes = {kxfiletype::Image}, .listsPlayerSize = false}))

Hook<void(const std::string& path)> MediaPlayerIMG::willDecode("MediaPlayerIMG::willDecode");

Ref<MediaPlayerIMG> MediaPlayerIMG::make() { return makeObject<MediaPlayerIMG>(); }

MediaPlayerIMG::MediaPlayerIMG() { sourceType_ = SourceType::Image; }

// Defined with its kind: the file player includes none of its kinds.
Ref<MediaPlayerIMG> FilePlayer::srcIMG() const {
    // The cast gives null when there is no image source or the one found is of another class, so
    // callers check the result.
    return std::dynamic_pointer_cast<MediaPlayerIMG>(sourcePlayer(SourceType::Image));
}

void MediaPlayerIMG::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Ref<IMGSrcElement> element;
    {
        std::lock_guard lock(elementLock_);
        element = std::move(imgSrcElement_);
        // Set with the move: the source counts as deleted only later, and a call in between
        // would make an element that nothing tears down.
        elementClosed_ = true;
    }
    // Runs after elementLock_ is released: the mutex is not recursive, so a teardown that called
    // back into imgSrcElement() with the lock held would deadlock.
    if (element) element->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

Ref<IMGSrcElement> MediaPlayerIMG::imgSrcElement() {
    std::lock_guard lock(elementLock_);
    if (elementClosed_) return nullptr;
    if (!imgSrcElement_) {
        // Made at the first use: its pop-up asks the source library, which scans its folders.
        imgSrcElement_ = IMGSrcElement::make();
        imgSrcElement_->setKey("IMGStyleControl");
        imgSrcElement_->setTitle("Image Playback Method");
        imgSrcElement_->setDelegate(selfRef<Object>());
        imgSrcElement_->popUpButton()->selectItemAtIndex(0, false);
    }
    return imgSrcElement_;
}

// Lets loadFile reset the pop-up without creating an element. When none exists there is nothing to
// reset, since imgSrcElement() starts a new one at item 0.
Ref<IMGSrcElement> MediaPlayerIMG::madeImgSrcElement() {
    std::lock_guard lock(elementLock_);
    return imgSrcElement_;
}

Ref<Object> MediaPlayerIMG::objectAtKeyPath(const std::string& keyPath) {
    return keyPath == "imgSrcElement" ? Ref<Object>(imgSrcElement()) : nullptr;
}

void MediaPlayerIMG::imgSrcElementUsed(IMGSrcElement* element) {
    if (deleted() || !element) return;
    const Ref<AssetRefTXTIMG> asset = element->selectedAsset();
    if (!asset) return;  // "<Direct Playback>"
    const Ref<FilePlayer> fp = filePlayer();
    if (!fp || asset->type() != AssetRefTXTIMG::kCompositionSceneType) return;
    // The file player plays the item through the style on the composition source (off this
    // call: the element's action is still running).
    fp->replayCurrentFileWithStyle(element->createSnapshot(), "IMGStyleControl");
}

namespace {
// The source tab's strip of a still image: the image-source element's box (its pop-up follows
// the element by itself).
class ImageSourceStripView : public ui::View, public SourceStripView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kWidth = 320, kHeight = 35;
    static Ref<ImageSourceStripView> initWithElement(const Ref<IMGSrcElement>& element) {
        // The box keeps a margin of 4 on all sides: 320 - 8 = 312 wide, and 4 + 27 + 4 = 35, the
        // strip's height. A deleted player has no element, so box stays null and no strip is made.
        Ref<ElementBoxView> box = element ? element->createView(gfx::Rect(4, 4, kWidth - 8, 27)) : nullptr;
        if (!box) return nullptr;
        Ref<ImageSourceStripView> view = makeObject<ImageSourceStripView>();
        view->addSubview(box);
        return view;
    }
    void refresh() override {}

protected:
    ImageSourceStripView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}
};
}  // namespace

Ref<ui::View> MediaPlayerIMG::makeStripView() { return ImageSourceStripView::initWithElement(imgSrcElement()); }

Ref<KXBuffer> MediaPlayerIMG::lastBuffer() const {
    std::lock_guard lock(renderLock_);
    return lastBuffer_;
}

// Decodes without holding renderLock_, so passes go on showing the previous picture meanwhile. The
// lock is taken just for the swap, and the failure paths return before it.
void MediaPlayerIMG::prepareBufferForFile(const Ref<KXFile>& item) {
    if (!item) {
        KXLog("\t\terr: file was nil");
        return;
    }
    willDecode(item->filePath());
    KXBitmapData bitmap;
    if (!bitmap.valid()) {
        image::ImageData data;
        std::string error;
        const image::ReadLimits limits{maxTextureSide(), size_t(1) << 30};
        if (image::ImageReader::readFile(item->filePath(), limits, &data, &error)) {
            bitmap = bitmapOwningPicture(std::move(data));
        } else {
            KXLog("\t\terr: %s (%s)", error.c_str(), item->filePath().c_str());
        }
    }
    // Sides are checked again on the finished bitmap. The limit itself is allowed: were it 8192, a
    // side of 8192 would pass and 8193 would be refused.
    if (!bitmap.valid() || bitmap.width > maxTextureSide() || bitmap.height > maxTextureSide()) {
        KXLog("\t\terr: rep was nil in %s", "-[MediaPlayerIMG prepareBufferForFile:]");
        return;
    }
    Ref<KXBuffer> buffer = bufferPool_ ? bufferPool_->allocBufferForBitmapRep(bitmap) : nullptr;
    if (!buffer) return;
    std::lock_guard lock(renderLock_);
    lastBuffer_ = buffer;
    // Set under the same lock as the buffer, so a pass that sees the new picture also sees the
    // request to resize for it.
    checkSizeFlip_ = true;
}

void MediaPlayerIMG::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    if (item && item->type() == kxfiletype::Image) {
        prepareBufferForFile(item);
        const Value& style = attributes.isDictionary() ? attributes["IMGStyleControl"] : Value();
        // A stored choice is told to the player as it loads; none shows the picture itself.
        if (style.isDictionary() && !style.asDictionary().empty())
            loadAttributesFromDictionary(attributes);
        else if (const Ref<IMGSrcElement> element = madeImgSrcElement())
            element->popUpButton()->selectItemAtIndex(0, false);
    }
    // Reached for a null item or another type too; these skip the decoding and leave lastBuffer_
    // as it was.
    resetFilePlayerForNewItem();
}

void MediaPlayerIMG::resetToDefault() {
    const Value style = UserDefaults::standard().objectForKey("FileDefaultImageStyle");
    if (!style.isString()) return;
    // Makes the element if need be, but just when a default style name is stored; without one the
    // method returns earlier and nothing is created.
    if (const Ref<IMGSrcElement> element = imgSrcElement()) element->pubSelectSourceNamed(style.toString(), false);
}

Ref<KXFrame> MediaPlayerIMG::allocAndRenderFrame() {
    if (deleted()) return nullptr;
    Ref<KXBuffer> copy;
    bool resize = false;
    {
        std::lock_guard lock(renderLock_);
        if (!lastBuffer_) return nullptr;
        copy = lastBuffer_->copy();
        // The flag is used up only once a copy exists, so a failed copy leaves the resize for a
        // later pass. It is cleared even if this player is not the current source; the size is
        // then left alone until the next decode sets the flag again.
        if (copy && checkSizeFlip_) {
            Ref<FilePlayer> fp = filePlayer();
            resize = fp && fp->currentSource().get() == this;
            checkSizeFlip_ = false;
        }
    }
    Ref<KXFrame> frame = KXFrame::make();
    // A failed copy still yields a frame, without an image; 4 by 3 merely gives its depth buffer a
    // size that is not zero.
    const gfx::Size size = copy ? copy->size() : gfx::Size{4, 3};
    if (resize)
        if (Ref<FilePlayer> fp = filePlayer()) fp->setPlayerSize(size);
    if (copy) frame->setImg(copy);
    if (bufferPool_) {
        frame->setFbo(bufferPool_->allocFBO());
        frame->setDepth(bufferPool_->allocDepthSized(size));
    }
    if (copy) KXBufferPool::timestampThisBuffer(copy);
    return frame;
}

void MediaPlayerIMG::eject() {
    if (deleted()) return;
    std::lock_guard lock(renderLock_);
    lastBuffer_ = nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerIMG::fileAttributes() {
    Ref<FileAttributeDescriptor> style =
        FileAttributeDescriptor::attributeWithKey("IMGStyleControl", "imgSrcElement", "Image Player - IMG", 3, {});
    return {style, FileAttributeDescriptor::attributeWithKey("imgSrcElementGroup", "imgSrcElement", "Image Player", 1,
                                                             {style})};
}

void MediaPlayerIMG::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (switchingToQC_) return;
    MediaPlayer::setValueForAttributeKey(value, key);
}
