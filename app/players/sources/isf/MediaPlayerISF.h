#pragma once
// The ISF generator source: runs the item's shader at the file player's render size into a new
// pool texture every pass. The shader's number and bool inputs are its panel: their values are
// stored with the item ("uiBuilderISF") and in the player's snapshot ("uiBuilder").

#include <mutex>

#include "app/players/fileplayer/MediaPlayer.h"
#include "kits/glkit/ISFGLScene.h"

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
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The shader's number and bool inputs by name.
    Value inputValues() const;
    void setInputValues(const Value& values);
    bool hasShader() const;

protected:
    MediaPlayerISF();
    void finishInit();
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    Ref<ISFGLScene> scene_;
    Ref<Object> panel_;  // the inputs as a snapshot owner, reached at "filterHolder.uiBuilder"
    mutable std::mutex lock_;
    bool loaded_ = false;
};
