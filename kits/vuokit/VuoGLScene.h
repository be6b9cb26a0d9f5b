#pragma once
// Runs one Vuo composition for one host: the composition's ports (KXVuoComposition), its build
// from the compile cache, and a runner started on that build that takes the published inputs,
// fires, and gives back its outputs.
//
// There is no Vuo runtime on this platform: the runner is the kit's stand-in. It keeps the
// protocol (values queued per port and sent with the next fire, the time and size ports driven
// by the scene, the image in and out) and renders as the README says: an image filter passes
// its input image through and a generator draws a grey checkerboard at the render size. It
// computes no other outputs: a value stands on an output only once runnerPublishOutput put it
// there, which reports it the way a runner reports an update. The first render logs once.
//
// Locks: propLock_ guards the composition, path, load date and size; runnerLock_ the runner and
// the waiting values and is held for a whole send-and-fire. They are never held together. A
// runner that cannot start is not installed, so a render never waits on one.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/vuokit/KXVuoComposition.h"
#include "kits/vuokit/VuoCacheItem.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/NotificationCenter.h"

namespace gl {
class Context;
}

class VuoGLScene : public Object {
    friend struct ::ObjectFactory;

public:
    static void setGlobalVuoGLContext(const Ref<gl::Context>& context);
    static Ref<gl::Context> globalVuoGLContext();
    // nullptr (logged) below 1 x 1.
    static Ref<VuoGLScene> initWithSize(gfx::Size size);

    // Loads the composition (nullopt unloads). The build comes from the cache, on this thread or,
    // with async, on the cache's queue with the runner started on the main queue.
    void useFile(const std::optional<std::string>& path, bool async = false);
    bool readyToRender() const;
    Ref<KXVuoComposition> comp() const;
    std::optional<std::string> filePath() const;
    gfx::Size size() const;
    void setSize(gfx::Size size);
    bool runnerNewProcess() const;
    void setRunnerNewProcess(bool flag);

    // Queued for the next fire; dropped without a runner, for an unknown port or a value of
    // another kind than the port's.
    void setValueForInputKey(const KXVuoValue& value, const std::string& key);
    void setBufferForInputImageKey(const Ref<KXBuffer>& buffer, const std::string& key);
    Ref<KXBuffer> allocAndRenderABuffer();
    // A filter's output for the frame; the frame itself for a composition that is no filter.
    Ref<KXBuffer> runFilterOnFrame(const Ref<KXBuffer>& frame);
    void startRendering();
    Ref<KXBuffer> allocABuffer();
    std::optional<KXVuoValue> valueForOutputKey(const std::string& key);
    std::vector<std::string> copyAndClearOutValPortNames();
    std::vector<std::string> copyAndClearOutEventPortNames();
    void runnerDelegateReceivedValForOutputKey(const std::string& key);
    void runnerDelegateReceivedEventForOutputKey(const std::string& key);
    void runnerDelegateLostContactWithComposition();

    // What the runner received last for each input port, and how often it fired.
    std::map<std::string, KXVuoValue> runnerInputValues() const;
    std::map<std::string, Ref<KXBuffer>> runnerInputImages() const;
    size_t runnerFireCount() const;
    // The stand-in runner's side of an output update: a value (stored for valueForOutputKey) or,
    // without one, only an event. Ignored without a runner or for a name that is no output.
    void runnerPublishOutput(const std::string& key, const std::optional<KXVuoValue>& value);

    void prepareToBeDeleted() override;
    ~VuoGLScene() override;

protected:
    VuoGLScene() = default;

private:
    struct Runner;
    void _cachedItemAvailable(const Ref<VuoCacheItem>& item);
    void _applySize();
    bool queueTime();    // runnerLock_ held
    void sendAndFire();  // runnerLock_ held
    Ref<KXBuffer> outputImage();

    std::atomic<bool> deleted_{false};
    mutable std::mutex propLock_;
    Ref<KXVuoComposition> comp_;
    std::optional<std::string> filePath_;
    std::optional<double> loadDate_;
    gfx::Size size_;
    bool runnerNewProcess_ = true;
    mutable std::mutex runnerLock_;
    std::shared_ptr<Runner> runner_;
    Ref<VuoCacheItem> runnerCacheItem_;
    std::vector<std::pair<std::string, KXVuoValue>> inputVals_;
    std::map<std::string, Ref<KXBuffer>> inputImages_;
    mutable std::mutex outLock_;
    std::vector<std::string> outValPortNames_, outEventPortNames_;
    NotificationToken terminateToken_;
    bool loggedStandIn_ = false;
};
