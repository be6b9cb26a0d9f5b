#include "platform/gl/DriverPreload.h"

#include <dlfcn.h>

#include <mutex>

namespace gl {
namespace {
#ifdef JEXO_GL_DRIVER_COMPILER
constexpr const char* kCompiler = JEXO_GL_DRIVER_COMPILER;
#else
constexpr const char* kCompiler = "";
#endif

// The allocator every library reaches is the C and C++ runtimes' own.
bool allocatorIsTheRuntimes() {
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* libstdcxx = dlopen("libstdc++.so.6", RTLD_NOW | RTLD_NOLOAD);
    bool same = libc && libstdcxx;
    for (const char* name : {"malloc", "free", "calloc", "realloc"})
        same = same && dlsym(RTLD_DEFAULT, name) == dlsym(libc, name);
    for (const char* name : {"_Znwm", "_ZdlPv", "_Znam", "_ZdaPv"})
        same = same && dlsym(RTLD_DEFAULT, name) == dlsym(libstdcxx, name);
    if (libc) dlclose(libc);
    if (libstdcxx) dlclose(libstdcxx);
    return same;
}
}  // namespace

std::string driverCompilerLibrary() { return kCompiler; }

bool preloadDriverCompiler() {
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard guard(lock);
    if (loaded || !*kCompiler) return loaded;
    if (dlopen(kCompiler, RTLD_NOW | RTLD_NOLOAD)) return loaded = true;
    if (!allocatorIsTheRuntimes()) return false;
    // Kept open for the process's life, as the driver keeps it.
    loaded = dlopen(kCompiler, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND) != nullptr;
    return loaded;
}
}  // namespace gl
