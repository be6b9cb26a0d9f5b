/*
 * Reads icon images from the resources folder, checks that they are PNGs and keeps the bytes in a
 * map shared by all threads under one mutex.
 */
#include "app/library/live/KXSourceIcons.h"

#include <map>
#include <mutex>

#include "app/library/items/KXFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RegularFile.h"

namespace sourceicons {
namespace {
// The glyphs are a few KB; anything much larger is not one of them.
constexpr size_t kMostBytes = size_t(1) << 20;

Value::Data load(const std::string& name) {
    const std::string path = paths::resourcesFolder() + "/" + name;
    std::string error;
    std::optional<std::string> bytes = regularfile::read(path, kMostBytes, &error);
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    // Compares the first eight bytes only, leaving out the literal's closing null. A shorter file,
    // say five bytes, compares unequal and is refused too.
    if (!bytes || bytes->compare(0, 8, kSignature, 8) != 0) {
        KXLog("\t\terr: %s - no image %s: %s", "sourceicons::named", name.c_str(), bytes ? "not a PNG" : error.c_str());
        return {};
    }
    return Value::Data(bytes->begin(), bytes->end());
}
}  // namespace

const Value::Data& named(const std::string& name) {
    // Never destroyed: loading threads take icons while the process exits.
    static std::mutex& lock = *new std::mutex;
    static std::map<std::string, Value::Data>& loaded = *new std::map<std::string, Value::Data>;
    // The lock stays held during the disk read, so two threads asking for one name load it once.
    std::lock_guard guard(lock);
    auto found = loaded.find(name);
    // A failed load is stored as empty bytes, so the name is neither read nor logged again.
    if (found == loaded.end()) found = loaded.emplace(name, load(name)).first;
    // The reference outlives the lock: map entries don't move when others are added, and none is
    // erased or changed.
    return found->second;
}

void showByDefault(KXFile& item, const std::string& name) {
    item.setReleaseIconOnUnload(false);
    item.setIcon(named(name));
}
}  // namespace sourceicons
