#pragma once
// What a layer's player tells the layer's source controller about its loads, ejects, size and
// first frames. Items travel as plain objects: the library's item classes sit above this floor.
// Every message may arrive on any thread (loads run on the player's loader thread, first frames
// on the render thread).

#include <string>

#include "platform/foundation/Object.h"

class LayerFrameSource;

class FilePlayerDelegate {
public:
    virtual ~FilePlayerDelegate() = default;
    // The player's size or frame rate changed (read both again).
    virtual void filePlayerSizeChanged(LayerFrameSource&) {}
    virtual void filePlayerApertureSettingsChanged(LayerFrameSource&) {}
    virtual void filePlayerWillLoadFile(const Ref<Object>&) {}
    virtual void filePlayerLoadedNewFile(LayerFrameSource&) {}
    virtual void filePlayerWillEjectFile(const Ref<Object>&) {}
    virtual void filePlayerDidEjectFile(const Ref<Object>&) {}
    virtual void filePlayerUserEjectedFile() {}
    virtual void filePlayerRenderingFirstFrameOfNewFile() {}
    // Where the player's item is in use ("" for none).
    virtual std::string layerName() { return ""; }
};
