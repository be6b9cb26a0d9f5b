/*
 * Repoints the demo's media paths at the folder that holds the media now. writeResolvedCopy reads
 * the property list and writes out what withMediaIn returns; withMediaIn runs rewrite over a copy,
 * which goes down through arrays, dictionaries and embedded binary lists and hands each string
 * value to movedPath. The flag rewrite returns travels back up and decides whether an embedded
 * list is serialized again.
 */
#include "app/shell/startup/DemoProject.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace demoproject {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
// Archives inside archives are followed this deep (the project's go two down).
constexpr int kMaxNesting = 8;

// The media file's new path, or nullopt when `path` names no file of a "Demo Media" folder.
std::optional<std::string> movedPath(const std::string& path, const std::string& mediaFolder) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    const std::string folder = std::string("/") + kMediaFolderName + "/";
    // The last match counts. With mediaFolder "/opt/m", "/a/Demo Media/b.mov" becomes
    // "/opt/m/b.mov".
    const size_t at = path.rfind(folder);
    if (at == std::string::npos) return std::nullopt;
    const std::string name = path.substr(at + folder.size());
    // "/a/Demo Media/sub/b.mov" leaves "sub/b.mov", whose slash rules it out.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    return mediaFolder + "/" + name;
}

bool isBinaryList(const Value::Data& data) {
    // The size test comes first so that std::equal can't read past the end of short data.
    return data.size() > kBinaryMagic.size() && std::equal(kBinaryMagic.begin(), kBinaryMagic.end(), data.begin());
}

// Rewrites in place; true when anything changed.
bool rewrite(Value& value, const std::string& mediaFolder, int nesting = 0) {
    switch (value.type()) {
        case Value::Type::String:
            if (std::optional<std::string> moved = movedPath(value.asString(), mediaFolder);
                moved && *moved != value.asString()) {
                value = Value(*moved);
                return true;
            }
            return false;
        case Value::Type::Array: {
            bool changed = false;
            // The call stands left of || so that it still runs once changed is true; swapped, the
            // items after the first change would be skipped.
            for (Value& item : *value.arrayPtr()) changed = rewrite(item, mediaFolder, nesting) || changed;
            return changed;
        }
        case Value::Type::Dictionary: {
            bool changed = false;
            for (auto& [key, item] : *value.dictionaryPtr()) changed = rewrite(item, mediaFolder, nesting) || changed;
            return changed;
        }
        case Value::Type::Data: {
            // An embedded archive is stored again only when it changed, so the rest keep their bytes.
            if (nesting >= kMaxNesting || !isBinaryList(value.asData())) return false;
            std::optional<Value> inner = plist::parse(value.asData());
            // Only embedded lists raise the nesting. It starts at 0, so eight lists within one
            // another are opened and data inside the eighth stays as it is.
            if (!inner || !rewrite(*inner, mediaFolder, nesting + 1)) return false;
            std::optional<Value::Data> bytes = plist::serialize(*inner, plist::Format::Binary);
            if (!bytes) return false;
            value = Value(std::move(*bytes));
            return true;
        }
        default: return false;
    }
}

}  // namespace

Value withMediaIn(const Value& value, const std::string& mediaFolder) {
    Value copy = value;
    rewrite(copy, mediaFolder);
    return copy;
}

bool writeResolvedCopy(const std::string& demoPath, const std::string& mediaFolder, const std::string& copyPath,
                       std::string* error) {
    std::string why;
    std::optional<Value> demo = plist::readFile(demoPath, &why);
    // why is used only when reading failed; a list that parsed but has another root type gets its
    // own message.
    if (!demo || !demo->isDictionary()) {
        if (error) *error = demo ? "the demo is no dictionary" : why;
        return false;
    }
    return plist::writeFile(copyPath, withMediaIn(*demo, mediaFolder), plist::Format::XML, error);
}

}  // namespace demoproject
