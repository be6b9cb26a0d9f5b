// A property-list save over whatever file is at its path: the save succeeds, the file then holds
// exactly the writer's bytes (a file that held them already is kept, any other is replaced), and
// no temporary file stays beside it, with the folders synced at once or at a scope's end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace {
const std::string& folder() {
    static const std::string path = [] {
        char name[] = "/dev/shm/jexo-fuzz-plist-save-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return path;
}

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
}

Value::Data contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Value::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saves value over the file at path and checks what the file then holds.
void saveAndCheck(const std::string& path, const Value& value, plist::Format format) {
    const std::optional<Value::Data> bytes = plist::serialize(value, format);
    if (!bytes) failure("the value to save cannot be written");
    const bool held = contents(path) == *bytes;
    const ino_t before = inodeOf(path);
    std::string error;
    if (!plist::writeFile(path, value, format, &error)) failure(error.c_str());
    if (contents(path) != *bytes) failure("the file does not hold the saved bytes");
    if (held && inodeOf(path) != before) failure("a file that held the bytes was replaced");
    if (!held && inodeOf(path) == before) failure("a file that held other bytes was kept");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/file.plist";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // What the file holds is saved back when it reads and can be written, in the other format
    // when the first byte says so; otherwise a small dictionary is.
    const plist::Format format = size > 0 && (data[0] & 1) ? plist::Format::Binary : plist::Format::XML;
    std::optional<Value> value = plist::parse(Value::Data(data, data + size));
    if (!value || !plist::serialize(*value, format)) value = Value::dictionary({{"saved", Value(int64_t(size))}});
    {
        std::optional<plist::FolderSyncs> scope;
        if (size > 1 && (data[1] & 1)) scope.emplace();
        saveAndCheck(path, *value, format);
        saveAndCheck(path, *value, format);  // now the file holds the bytes
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        if (entry.path().filename() != "file.plist") failure("a temporary file stayed beside the file");
    return 0;
}
