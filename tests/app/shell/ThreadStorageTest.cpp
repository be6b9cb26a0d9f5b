// The static thread-local storage of our own libraries: the C library clears a copy of it for
// every new thread, so whatever a library keeps there is resident in every thread.

#include <gtest/gtest.h>

#include <link.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Library {
    std::filesystem::path path;
    size_t tls = 0;  // its PT_TLS segment's size in memory
};

std::vector<Library> loadedLibraries() {
    std::vector<Library> libraries;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            Library library{info->dlpi_name ? info->dlpi_name : "", 0};
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_TLS) library.tls = info->dlpi_phdr[i].p_memsz;
            static_cast<std::vector<Library>*>(data)->push_back(std::move(library));
            return 0;
        },
        &libraries);
    return libraries;
}

TEST(ThreadStorage, NoLinkedLibraryKeepsMoreThanAPageInEachThread) {
    constexpr size_t kPage = 4096;
    const std::vector<Library> libraries = loadedLibraries();
    // Ours are the libraries beside the foundation layer's: the layers, the kits and the subsystems.
    std::filesystem::path ours;
    for (const Library& library : libraries)
        if (library.path.filename() == "libplatform_foundation.so") ours = library.path.parent_path();
    ASSERT_FALSE(ours.empty()) << "libplatform_foundation.so is not loaded";

    int checked = 0;
    std::string over;
    for (const Library& library : libraries) {
        if (library.path.parent_path() != ours) continue;
        ++checked;
        if (library.tls > kPage)
            over += "\n  " + library.path.filename().string() + ": " + std::to_string(library.tls) + " bytes";
    }
    EXPECT_GE(checked, 30) << "our libraries in " << ours;
    EXPECT_TRUE(over.empty()) << "thread-local storage over " << kPage << " bytes in each thread:" << over;
}

}  // namespace
