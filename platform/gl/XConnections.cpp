#include "platform/gl/XConnections.h"

namespace gl::xconnections {

std::recursive_mutex& lock() {
    // Never destroyed: a thread may still close its connection while the process exits.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace gl::xconnections
