/*
 * Turns a file's path into a dictionary of kMDItem attributes and answers lookups in it. One stat
 * call supplies the size, dates, inode and kind, while the name and content type come from the
 * path. The finished dictionary is moved into the item and stays const, which is why the accessors
 * take no lock and why adding attributes builds another item.
 */
#include "platform/metadata/KXMetadataItem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/metadata/UTTypes.h"

namespace {

Value dateOf(const struct timespec& ts) {
    // The nanoseconds become a fraction: 10 s and 500000000 ns give 10.5.
    return Value(Value::Date::fromUnixTime(double(ts.tv_sec) + double(ts.tv_nsec) / 1e9));
}

// The file's birth time where the file system keeps one; else its last status change.
Value creationDateOf(const std::string& path, const struct stat& st) {
    struct statx sx {};
    // The call can succeed on a file system that keeps no birth time, so the returned mask is
    // checked as well.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return Value(Value::Date::fromUnixTime(double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) / 1e9));
    return dateOf(st.st_ctim);
}

std::string lastComponent(const std::string& path) {
    // Trailing slashes go first, or "/a/b/" would give an empty name instead of "b".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

Ref<KXMetadataItem> KXMetadataItem::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    struct stat st {};
    // stat follows symbolic links, so size, dates and inode are those of the target, while the
    // name is the link's own.
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    Value::Dictionary a;
    std::string name = lastComponent(path);
    a["kMDItemPath"] = path;
    a["kMDItemFSName"] = name;
    a["kMDItemDisplayName"] = name;
    // A directory is a folder whatever its extension: one called "clip.mov" still gets
    // public.folder.
    std::string uti = S_ISDIR(st.st_mode) ? "public.folder" : uttypes::typeForPath(path);
    a["kMDItemContentType"] = uti;
    Value::Array tree;
    for (auto& t : uttypes::typeTree(uti)) tree.emplace_back(t);
    a["kMDItemContentTypeTree"] = Value(std::move(tree));
    a["kMDItemFSSize"] = Value(int64_t(st.st_size));
    a["kMDItemContentCreationDate"] = creationDateOf(path, st);
    a["kMDItemContentModificationDate"] = dateOf(st.st_mtim);
    a["kMDItemFSInode"] = Value(int64_t(st.st_ino));
    return makeObject<KXMetadataItem>(std::move(a));
}

Ref<KXMetadataItem> KXMetadataItem::createWithAttributes(Value::Dictionary attributes) {
    return makeObject<KXMetadataItem>(std::move(attributes));
}

Value KXMetadataItem::valueForAttribute(const std::string& name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? Value() : it->second;
}

Value KXMetadataItem::valuesForAttributes(const std::vector<std::string>& names) const {
    Value out = Value::dictionary();
    for (const auto& n : names) out.set(n, valueForAttribute(n));
    return out;
}

std::vector<std::string> KXMetadataItem::attributes() const {
    std::vector<std::string> names;
    for (const auto& [k, v] : attributes_) names.push_back(k);
    return names;
}

std::string KXMetadataItem::path() const { return valueForAttribute("kMDItemPath").toString(); }
std::string KXMetadataItem::displayName() const { return valueForAttribute("kMDItemDisplayName").toString(); }

Ref<KXMetadataItem> KXMetadataItem::itemByAddingAttributes(const Value::Dictionary& more) const {
    Value::Dictionary a = attributes_;
    // A name present in both takes its value from more; the source item keeps its own.
    for (const auto& [k, v] : more) a[k] = v;
    return makeObject<KXMetadataItem>(std::move(a));
}

void KXMetadataItem::addTypeTreeForUTI(const std::string& uti) {
    if (!uti.empty()) (void)uttypes::typeTree(uti);
}

std::string KXMetadataItem::description() const { return "KXMetadataItem " + path(); }
