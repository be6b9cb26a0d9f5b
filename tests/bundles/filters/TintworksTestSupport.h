#pragma once
// Loads the filter module from the frameworks folder (once per process, as the application
// does) and keeps the log lines of the load.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace twtest {

inline logging::Capture& loadLog() {
    static logging::Capture capture;
    return capture;
}

inline void* loadModule(const std::string& path = paths::frameworksFolder() + "/Tintworks.so") {
    loadLog();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    EXPECT_TRUE(handle) << dlerror();
    return handle;
}

inline bool initializeClass(void* module, const char* name) {
    using Fn = bool (*)(const char*);
    auto fn = reinterpret_cast<Fn>(dlsym(module, "TintworksInitializeClass"));
    return fn && fn(name);
}

}  // namespace twtest
