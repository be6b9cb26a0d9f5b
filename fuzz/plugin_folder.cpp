// A plug-in folder's file, its name on the first line and its bytes after it: whatever it holds,
// reading the folder lists only compositions of a kind the build makes whose title may be a
// plug-in name, from that folder, and never touches the plug-in list.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/plugins/base/ProjPlugins.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Application.h"

namespace {
std::filesystem::path& folder() {
    static std::filesystem::path path;
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    folder() = std::filesystem::temp_directory_path() / ("fuzz-plugin-folder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder());
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* list = new Ref<ProjPlugins>(ProjPlugins::make());
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    std::string name = input.substr(0, std::min<size_t>(newline, 200));
    const std::string body = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return 0;
    const std::filesystem::path path = folder() / name;
    std::ofstream(path, std::ios::binary) << body;
    (*list)->loadPluginsFromFolders({folder().string()});
    for (const auto& composition : (*list)->compositions())
        if (!ProjPlugins::isAcceptablePluginName(composition.title) ||
            !ClassRegistry::shared().canCreate(composition.kind) ||
            std::filesystem::path(composition.path).parent_path() != folder())
            std::abort();
    if ((*list)->numberOfRows() != 0) std::abort();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
