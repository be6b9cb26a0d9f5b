#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace testenv {
namespace {
std::string home;
void removeHome() {
    std::error_code ec;
    if (!home.empty() && !std::getenv("JEXO_KEEP_TEST_HOME")) std::filesystem::remove_all(home, ec);
}
}  // namespace

void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "jexo-test-XXXXXX").string();
        if (char* dir = mkdtemp(tmpl.data())) home = dir;
        setenv("JEXO_HOME", home.c_str(), 1);
        setenv("JEXO_UNDER_TEST", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::atexit(removeHome);
    });
}

const std::string& homeFolder() {
    prepare();
    return home;
}

std::string makeTempFolder(const std::string& prefix) {
    std::string tmpl = homeFolder() + "/" + prefix + "-XXXXXX";
    char* dir = mkdtemp(tmpl.data());
    return dir ? std::string(dir) : std::string();
}
}  // namespace testenv
