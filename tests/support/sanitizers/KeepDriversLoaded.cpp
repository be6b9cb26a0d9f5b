// Linked into test executables of the AddressSanitizer tree only. Mesa unloads its GL driver
// (swrast_dri.so) on eglTerminate and at exit, before LeakSanitizer runs; the driver's own
// allocations then show up with "<unknown module>" frames that no suppression can name. This
// dlclose keeps Mesa's modules loaded and passes every other handle on to the C library.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" int dlclose(void* handle) {
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        const char* name = map->l_name;
        if (std::strstr(name, "/dri/") || std::strstr(name, "_mesa.so") || std::strstr(name, "libLLVM") ||
            std::strstr(name, "libglapi"))
            return 0;
    }
    return next(handle);
}
