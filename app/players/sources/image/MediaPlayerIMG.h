#pragma once
// The still-image source: decodes the item's picture once into a GPU buffer (sides above the
// largest texture are refused before decoding) and hands the layer a new view of that buffer
// every pass. The first pass after a decode sizes the file player to the picture.
//
// It owns the image-source element of the source controls ("IMGStyleControl", stored with the
// item; made at its first use), which the source tab shows: "<Direct Playback>" shows the
// picture itself. The other entries are composition-scene image sources: a pick of one is
// stored with the item, which the file player then plays through that style on the composition
// source.

#include <mutex>

#include "app/assets/SourceElements.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Hook.h"

class MediaPlayerIMG : public MediaPlayer, public IMGSrcElementDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerIMG> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void setPlayerSize(gfx::Size) override {}
    Ref<KXFrame> allocAndRenderFrame() override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    // Selects the style named by "FileDefaultImageStyle", when set, without output.
    void resetToDefault() override;

    // Called with the file's path before each decode, on the decoding thread (tests hold a
    // decode there).
    static Hook<void(const std::string& path)> willDecode;
    // Decodes the item's image into the player's buffer; the previous buffer stays on failure.
    void prepareBufferForFile(const Ref<KXFile>& item);
    // The decoded buffer (nullptr when empty).
    Ref<KXBuffer> lastBuffer() const;
    // The image-source element, made when missing showing "<Direct Playback>"; nullptr once
    // deleted.
    Ref<IMGSrcElement> imgSrcElement();
    void imgSrcElementUsed(IMGSrcElement* element) override;
    // The element's own view for the source tab (main thread).
    Ref<ui::View> makeStripView() override;

protected:
    MediaPlayerIMG();
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    Ref<IMGSrcElement> madeImgSrcElement();  // nullptr until made
    mutable std::recursive_mutex renderLock_;
    Ref<KXBuffer> lastBuffer_;
    bool checkSizeFlip_ = true;
    bool switchingToQC_ = false;
    std::mutex elementLock_;  // guards the two below
    Ref<IMGSrcElement> imgSrcElement_;
    bool elementClosed_ = false;  // the element was taken for teardown
};
