#pragma once
// The FFGL source plug-in source: runs the item's plug-in at the file player's render size and
// hands its picture to the layer every pass. The parameter values set through the item's
// attributes ("uiBuilderFF") and the snapshot ("uiBuilder") are the plug-in's panel.

#include <mutex>

#include "app/players/fileplayer/MediaPlayer.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"

class MediaPlayerFF : public MediaPlayer {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerFF> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The parameter values set so far, by name.
    Value parameterValues() const;
    void setParameterValues(const Value& values);

protected:
    MediaPlayerFF();
    void finishInit();
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    Ref<FFGLPluginUniversal> plugin_;
    Ref<Object> panel_;
    mutable std::mutex lock_;
    Value values_ = Value::dictionary();
    bool loaded_ = false;
};
