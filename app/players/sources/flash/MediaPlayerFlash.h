#pragma once
// The Flash source (source type 8): a Flash file rendered by the renderer service through the
// holder's client, with the file's parameters as the holder's panel ("uiBuilderQC" with the
// item, "uiBuilder" in the snapshot). Without a Flash runtime the frames are transparent.

#include "app/players/fileplayer/MediaPlayer.h"
#include "app/players/sources/flash/FlashHolder.h"

class MediaPlayerFlash : public MediaPlayer {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerFlash> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    void setLayerMode(bool flag) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    const Ref<FlashHolder>& flashHolder() const { return flashHolder_; }

protected:
    MediaPlayerFlash();
    void finishInit();
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    Ref<FlashHolder> flashHolder_;
    Ref<Object> panel_;  // the holder's panel as a snapshot owner
};
