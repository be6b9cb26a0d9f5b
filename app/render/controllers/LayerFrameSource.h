#pragma once
// What a layer's source controller plays: a source that hands out its current frame and, when
// it has a timeline, its times. Media players implement it; ColorFrameSource is the built-in
// still source (a colour or a test pattern).

#include <string>

#include "kits/glkit/KXFrame.h"
#include "platform/foundation/Value.h"

namespace ui {
class View;
}

class LayerFrameSource {
public:
    virtual ~LayerFrameSource() = default;
    // The current frame, owned by the caller; nullptr when there is none.
    virtual Ref<KXFrame> allocAndRenderFrame() = 0;
    virtual gfx::Size playerSize() const = 0;
    virtual void setPlayerSize(gfx::Size size) = 0;
    // Frames per second; 0 for none (a source without a rate of its own ignores it).
    virtual double playerFPS() const { return 0; }
    virtual void setPlayerFPS(double) {}
    // The rate last set, which a source with a rate of its own (a movie, a tap) does not follow;
    // what a snapshot keeps, so that loading such a source changes nothing saved.
    virtual double renderFPS() const { return playerFPS(); }
    // Seconds; a duration of 0 or less means no timeline.
    virtual double duration() const { return -1; }
    virtual double currentTime() const { return 0; }
    virtual double timeRemaining() const { return 0; }
    virtual double normalizedAdjustedCurrentTime() const { return 0; }
    virtual void renderUpkeep() {}
    virtual void eject() {}
    // Puts the source's own controls back to their defaults.
    virtual void resetToDefault() {}
    virtual Value createSnapshot() { return Value(); }
    virtual void loadSnapshot(const Value&) {}
    // Per-file settings of what plays (render size, rate, the source's own); none by default.
    virtual Value valueForAttributeKey(const std::string&) { return Value(); }
    virtual void setValueForAttributeKey(const Value&, const std::string&) {}
    // What its controls (and their receivers and senders) say they belong to.
    virtual void setUIItemDescription(const std::string&) {}
    // The controls the layer's source tab shows below its fields, laid out at that width (main
    // thread); nullptr for a source without any.
    virtual Ref<ui::View> uiView(double) { return nullptr; }
    // The kind of source playing, by its stored number (0 none, 1 movie, 2 text, 3 image, 4 tap,
    // 5 image filter, 6 FFGL, 7 web page, 8 Flash, 9 ISF, 10 Vuo).
    virtual int sourceTypeNumber() const { return 0; }
    // Whether a movie plays: its frame fetch uploads and converts a picture, work that may run on
    // another thread and context beside other layers' fetches.
    virtual bool playsMovie() const { return false; }
    // The file name of the item loaded ("" for none).
    virtual std::string currentFileName() const { return ""; }
    // The machine-learning analysis of the playing movie: its keys, its values for now, the last
    // values received (null for sources without one).
    virtual Value synopsisMetadataKeys() { return Value(); }
    virtual Value allocSynopsisDataDict() { return Value(); }
    virtual Value allocLastSynopsisDataDict() { return Value(); }
};
