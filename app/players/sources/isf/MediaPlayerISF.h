#pragma once
// The ISF generator source: an ISF holder runs the item's shader at the file player's render
// size into a new pool texture every pass. The holder's panel (a UI builder of the shader's
// inputs) is stored with the item ("uiBuilderISF") and in the player's snapshot ("uiBuilder");
// a stored dictionary of plain input values (the older form) is read as the panel's values.

#include "app/effects/isf/ISFHolder.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "platform/foundation/LockedValue.h"

class MediaPlayerISF : public MediaPlayer {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerISF> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Made with the first shader played; nullptr before, or when no GL context could be had for
    // it (the player is then inert).
    Ref<ISFHolder> filterHolder() const { return holder_.get(); }
    bool hasShader() const;

    // The panel snapshot of a dictionary of plain input values ({name: number or boolean}); the
    // value itself when it is not one (null for a value of another type, logged per input).
    static Value panelSnapshotOfPlainValues(const Value& values);

protected:
    MediaPlayerISF();
    void finishInit();
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    Ref<ISFHolder> madeHolder();

    LockedValue<Ref<ISFHolder>> holder_;  // read by the render thread
    std::atomic<bool> loaded_{false};
};
