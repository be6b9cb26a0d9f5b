/*
 * Maps file extensions to type identifiers and works out which identifiers a type conforms to. One
 * process-wide table holds the declarations, an extension lookup and a cache of computed trees,
 * all behind a single read/write lock. Lookups take it shared; storing a tree or declaring a type
 * takes it exclusively. The public functions lock for themselves, so none may be called with the
 * lock held.
 */
#include "platform/metadata/UTTypes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace uttypes {
namespace {

struct Declaration {
    std::vector<std::string> extensions;
    // Order matters: typeTree lists the direct parents but climbs only through the last.
    std::vector<std::string> parents;
};

struct Table {
    std::shared_mutex lock;
    std::map<std::string, Declaration> types;
    std::map<std::string, std::string> byExtension;
    std::map<std::string, std::vector<std::string>> trees;  // cache, cleared by declareType
};

// emplace keeps the first type to claim an extension, unlike declareType, where the newest wins.
// Takes no lock, as it runs only while table() builds the table. Parents are plain names and may
// be declared later.
void add(Table& t, const std::string& uti, std::vector<std::string> extensions, std::vector<std::string> parents) {
    for (const auto& e : extensions) t.byExtension.emplace(e, uti);
    t.types[uti] = Declaration{std::move(extensions), std::move(parents)};
}

Table& table() {
    // The initializer runs once even if several threads arrive together, and the table is never
    // freed, so it stays usable during exit.
    static Table* t = [] {
        auto* t = new Table;
        add(*t, "public.item", {}, {});
        add(*t, "public.content", {}, {});
        add(*t, "public.data", {}, {"public.item"});
        add(*t, "public.directory", {}, {"public.item"});
        add(*t, "public.folder", {}, {"public.directory"});
        add(*t, "public.composite-content", {}, {"public.content"});
        // With public.content last, the tree of public.mpeg-4 is itself, public.movie,
        // public.audiovisual-content, public.data, public.content. The climb continues from
        // public.content, which has no parents, so public.item is not reached.
        add(*t, "public.audiovisual-content", {}, {"public.data", "public.content"});
        add(*t, "public.movie", {}, {"public.audiovisual-content"});
        add(*t, "public.video", {}, {"public.movie"});
        add(*t, "public.audio", {}, {"public.audiovisual-content"});
        add(*t, "public.mpeg-4", {"mp4", "m4v"}, {"public.movie"});
        add(*t, "com.apple.quicktime-movie", {"mov", "qt"}, {"public.movie"});
        add(*t, "public.avi", {"avi"}, {"public.movie"});
        add(*t, "public.mpeg", {"mpg", "mpeg"}, {"public.movie"});
        add(*t, "org.matroska.mkv", {"mkv"}, {"public.movie"});
        add(*t, "org.webmproject.webm", {"webm"}, {"public.movie"});
        add(*t, "public.mpeg-2-transport-stream", {"ts", "mts", "m2ts"}, {"public.movie"});
        add(*t, "public.mp3", {"mp3"}, {"public.audio"});
        add(*t, "public.mpeg-4-audio", {"m4a"}, {"public.audio"});
        add(*t, "public.aac-audio", {"aac"}, {"public.audio"});
        add(*t, "com.microsoft.waveform-audio", {"wav", "wave"}, {"public.audio"});
        add(*t, "public.aiff-audio", {"aif", "aiff"}, {"public.audio"});
        add(*t, "org.xiph.flac", {"flac"}, {"public.audio"});
        add(*t, "public.image", {}, {"public.data", "public.content"});
        add(*t, "public.png", {"png"}, {"public.image"});
        add(*t, "public.jpeg", {"jpg", "jpeg"}, {"public.image"});
        add(*t, "public.tiff", {"tif", "tiff"}, {"public.image"});
        add(*t, "com.microsoft.bmp", {"bmp"}, {"public.image"});
        add(*t, "com.compuserve.gif", {"gif"}, {"public.image"});
        add(*t, "com.adobe.pdf", {"pdf"}, {"public.data", "public.composite-content"});
        add(*t, "public.text", {}, {"public.data", "public.content"});
        add(*t, "public.plain-text", {"txt", "text"}, {"public.text"});
        add(*t, "public.rtf", {"rtf"}, {"public.text"});
        add(*t, "public.html", {"html", "htm"}, {"public.text"});
        add(*t, "public.json", {"json"}, {"public.text"});
        return t;
    }();
    return *t;
}

std::string lower(std::string s) {
    // Goes through unsigned char, since tolower is undefined for the negative values a plain char
    // can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

std::string typeForExtension(const std::string& extension, bool isDirectory) {
    if (isDirectory) return "public.folder";
    Table& t = table();
    std::shared_lock lock(t.lock);
    auto it = t.byExtension.find(lower(extension));
    return it == t.byExtension.end() ? "public.data" : it->second;
}

std::optional<std::string> declaredTypeForExtension(const std::string& extension) {
    Table& t = table();
    std::shared_lock lock(t.lock);
    auto it = t.byExtension.find(lower(extension));
    if (it == t.byExtension.end()) return std::nullopt;
    return it->second;
}

std::string typeForPath(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as one. A path that does not exist is
    // judged by its name alone.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "public.folder";
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // Falls back when there is no dot, when the last dot belongs to a folder (/a.b/c), or when
    // nothing follows it (clip.). A file named .mov does yield mov.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return "public.data";
    return typeForExtension(path.substr(dot + 1));
}

std::vector<std::string> extensionsForType(const std::string& uti) {
    Table& t = table();
    std::shared_lock lock(t.lock);
    auto it = t.types.find(uti);
    return it == t.types.end() ? std::vector<std::string>{} : it->second.extensions;
}

std::vector<std::string> typeTree(const std::string& uti) {
    Table& t = table();
    {
        std::shared_lock lock(t.lock);
        auto it = t.trees.find(uti);
        if (it != t.trees.end()) return it->second;
    }
    // An undeclared identifier ends up with a tree of just itself.
    std::vector<std::string> tree{uti};
    {
        std::shared_lock lock(t.lock);
        // Appends every parent and follows the last one. Any identifier seen before ends the
        // walk, so a declaration cycle cannot loop; the length is capped as well.
        std::unordered_set<std::string> seen{uti};
        std::string current = uti;
        while (!current.empty() && tree.size() < kMaxTreeLength) {
            if (current == "public.executable" || current == "public.item") break;
            auto it = t.types.find(current);
            if (it == t.types.end() || it->second.parents.empty()) break;
            // Stays empty when every parent is a repeat. For a cycle a, b, a: at b the parent a is
            // skipped, next is empty and differs from a, so the tree ends as a, b.
            std::string next;
            for (const auto& parent : it->second.parents) {
                if (!seen.insert(parent).second) continue;
                tree.push_back(parent);
                next = parent;
                if (tree.size() >= kMaxTreeLength) break;
            }
            if (next != it->second.parents.back()) break;  // the followed parent was a repeat
            current = next;
        }
    }
    // A shared_mutex cannot be upgraded, so the read lock must be gone before this one is
    // requested, or the thread would block itself.
    std::unique_lock lock(t.lock);
    t.trees[uti] = tree;
    return tree;
}

bool conformsTo(const std::string& uti, const std::string& parent) {
    auto tree = typeTree(uti);
    // The tree starts with uti, so a type conforms to itself, declared or not.
    return std::find(tree.begin(), tree.end(), parent) != tree.end();
}

void declareType(const std::string& uti, const std::vector<std::string>& extensions,
                 const std::vector<std::string>& parents) {
    Table& t = table();
    std::unique_lock lock(t.lock);
    std::vector<std::string> lowered;
    for (const auto& e : extensions) lowered.push_back(lower(e));
    // Takes the extension over from whichever type had it. Must come before lowered is moved from.
    for (const auto& e : lowered) t.byExtension[e] = uti;
    t.types[uti] = Declaration{std::move(lowered), parents};
    // Any cached tree may pass through uti, so all of them go.
    t.trees.clear();
}

}  // namespace uttypes
