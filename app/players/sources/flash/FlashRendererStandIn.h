#pragma once
// The renderer service as this system ships it: there is no Flash runtime on Linux, so it keeps
// the protocol (link, loads, sizes, parameter list, values, frames) and renders every frame
// transparent, saying so once per file it is asked to load. It serves one connection: the
// service process's, or one end of a socket pair in process.

#include <mutex>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/ipc/Connection.h"

namespace gl {
class Surface;
}

class FlashRendererStandIn : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kServiceName = "com.Tallok.JEXO5-FlashRenderer";

    // Handles the connection's messages from now on (resumes it).
    static Ref<FlashRendererStandIn> serve(const Ref<ipc::Connection>& connection);

    std::string loadedPath() const;
    gfx::Size size() const;

protected:
    FlashRendererStandIn() = default;

private:
    void handle(const Value& message);

    Ref<ipc::Connection> connection_;
    mutable std::mutex lock_;
    gfx::Size size_{80, 60};
    std::string path_;
    Ref<gl::Surface> frame_;  // transparent, of the current size
};
