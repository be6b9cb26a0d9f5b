/*
 * Finds symbols in modules that lie in this library's own folder, opening each module on first
 * request. One map under one lock keeps the handles and the failures, so a module that did not
 * load is not tried again.
 */
#include "platform/foundation/Modules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/foundation/Log.h"

namespace modules {
namespace {
// The folder of the library this function is in: the layers and their modules sit together.
std::string moduleFolder() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&moduleFolder), &self) || !self.dli_fname) return ".";
    const std::string path = self.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace

void* symbol(const std::string& name, const char* symbol) {
    static std::mutex lock;
    static std::map<std::string, void*> loaded;  // nullptr: tried and failed
    std::lock_guard guard(lock);
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        const std::string path = moduleFolder() + "/" + name;
        // RTLD_NOW makes unresolved functions fail here, not at a later call; RTLD_LOCAL keeps the
        // module's symbols out of the lookup for libraries loaded afterwards.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) KXLog("\t\terr: could not load the module %s: %s", path.c_str(), dlerror());
        it = loaded.emplace(name, handle).first;
    }
    if (!it->second) return nullptr;
    void* found = dlsym(it->second, symbol);
    if (!found) KXLog("\t\terr: the module %s has no %s", name.c_str(), symbol);
    return found;
}

}  // namespace modules
