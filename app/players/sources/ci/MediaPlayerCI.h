#pragma once
// The image-filter generator source: the item's path names a registered filter, which a filter
// holder runs at the file player's render size into a new buffer every pass. The holder's panel
// (built from the filter's inputs) is stored with the item ("uiBuilderCI") and in the player's
// snapshot ("uiBuilder"); it is listed only while a filter is set.

#include "app/effects/coreimage/CIFilterHolder.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "platform/foundation/LockedValue.h"

class MediaPlayerCI : public MediaPlayer {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerCI> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Made with the first filter played; nullptr before, or when no GL context could be had for
    // it (the player is then inert).
    Ref<CIFilterHolder> filterHolder() const { return holder_.get(); }

protected:
    MediaPlayerCI();
    void finishInit();
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    Ref<CIFilterHolder> madeHolder();

    LockedValue<Ref<CIFilterHolder>> holder_;  // read by the render thread
};
