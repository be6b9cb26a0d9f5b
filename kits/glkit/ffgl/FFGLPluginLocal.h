#pragma once
// The helper-process half of the FFGL service: runs the plug-in the application asks for in a
// scene of its own and answers over the connection. It trusts nothing it receives: only a
// plug-in of the helper's own catalogue is loaded, every value is checked against the loaded
// plug-in's parameter attributes (unknown keys and wrong types are dropped), image inputs must
// come as well-formed frame strings with their shared memory, and sizes must be whole numbers
// in range. The catalogue is reported once per process, on the first connection.

#include <mutex>
#include <set>

#include "kits/glkit/ffgl/FFGLScene.h"
#include "kits/glkit/ffgl/FFGLServiceProtocol.h"
#include "platform/ipc/Connection.h"

class FFGLPluginLocal : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr when the scene cannot be made (no global pool).
    static Ref<FFGLPluginLocal> make();

    // Attaches the connection (not yet resumed), reports the catalogue when this is the
    // process's first host. endHandler runs when the application side goes away.
    void setConn(const Ref<ipc::Connection>& conn, std::function<void()> endHandler = nullptr);

    void eject();
    void loadFileAtPath(const std::string& path, int64_t seq);
    void setParamVals(const Value& vals);
    void renderAFrameForInputVals(const Value& vals, const Value& images, std::vector<ipc::UniqueFd>& fds, int64_t seq);
    void setSize(const Value& width, const Value& height);
    // True when this call made the list (and sent it, with a connection).
    bool load32BitFFGLPlugins();
    static Value pluginDictForPath(const std::string& path);

    // One message as it arrived.
    void handleMessage(const Value& message, std::vector<ipc::UniqueFd>& fds);

    void prepareToBeDeleted() override;

protected:
    FFGLPluginLocal() = default;

private:
    Ref<FFGLScene> makeScene() const;
    void send(const Value& message, const std::vector<int>& fds = {});

    std::atomic<bool> deleted_{false};
    std::mutex propertyLock_;
    gfx::Size size_{320, 240};
    std::set<std::string> imageParamKeys_;
    Value paramAttributes_ = Value::dictionary();  // key → attributes of the loaded plug-in
    Value rxParamVals_ = Value::dictionary();
    std::mutex connLock_;
    Ref<ipc::Connection> conn_;
    std::mutex sceneLock_;
    Ref<FFGLScene> scene_;
    std::mutex bufferLock_;
    Ref<KXBuffer> lastRenderedBuffer_;
};
