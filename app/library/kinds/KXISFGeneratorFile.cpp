/*
 * Brings ISF shaders into the library and sorts them into category lists. A shader item reads the
 * JSON comment at the head of its source when it is created and keeps the categories as
 * attributes. When the manager loads, it walks the user's and the system's folders, looks up an
 * item for each generator found, and fills one collection named "All" and one for each category.
 * The shader items depend on the manager in turn: only those in "All" count as built in, and only
 * these get a thumbnail rendered when none is cached. catsLock_ guards the manager's all_ and
 * foundCats_, which other threads may ask for during a load.
 */
#include "app/library/kinds/KXISFGeneratorFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXPaths.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/kinds/KXGeneratorIcons.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/basics/ScanGuard.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/isf/ISFDoc.h"
#include "platform/isf/ISFText.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {

constexpr const char* kCategoriesAttribute = "isfGenCatsAttrib";
// A walk of a search folder stops after this many entries.
constexpr size_t kMaxWalkEntries = 100000;

bool byNameIgnoringCase(const Ref<KXFile>& a, const Ref<KXFile>& b) {
    return kxpath::lowerCase(a->fileName()) < kxpath::lowerCase(b->fileName());
}

// Expects a path relative to the search folder, so a dot folder above the search folder does not
// hide everything in it.
bool hiddenComponent(const std::filesystem::path& relative) {
    for (const auto& part : relative)
        if (!part.empty() && part.string()[0] == '.') return true;
    return false;
}

// The generator shaders below a folder, recursively, in path order. A ".fs" file whose
// header cannot be read is left out with one log line; filters and transitions silently.
std::vector<std::string> generativeSourcesForPath(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms are used so that a missing or unreadable folder ends in an empty or
    // shorter list instead of an exception.
    if (!fs::is_directory(folder, ec)) return out;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    size_t seen = 0;
    // Hidden entries and folders count towards the limit too, not just shaders. An error while
    // stepping forward ends the walk and keeps what was found so far.
    for (; !ec && it != end && seen < kMaxWalkEntries; it.increment(ec), ++seen) {
        const fs::path& p = it->path();
        if (hiddenComponent(fs::relative(p, folder, ec))) {
            // Keeps the walk out of a hidden folder; a plain continue would pass over the folder
            // itself but still descend into it.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // The file type and extension are checked first, so other files are never opened.
        if (!it->is_regular_file(ec) || !KXISFGeneratorFile::canInitWithPath(p.string())) continue;
        // A stop ends the whole walk, though the paths gathered so far are still sorted and
        // returned; a skip passes over this one file.
        if (scanguard::stopped()) break;
        if (scanguard::skips(p.string())) continue;
        // Lives to the end of this round of the loop, so it spans both the reading and the parsing
        // of the file.
        const scanguard::Reading reading(p.string());
        std::string text;
        std::string error;
        if (!librarysources::readSmallFile(p.string(), KXISFGeneratorFile::kMaxShaderBytes, &text)) {
            KXLog("\t\terr: skipping ISF file %s: it cannot be read", logging::quoted(p.string()).c_str());
            continue;
        }
        std::optional<isf::Doc> doc = isf::parse(text, &error);
        if (!doc) {
            KXLog("\t\terr: skipping ISF file %s: %s", logging::quoted(p.string()).c_str(),
                  logging::escaped(error).c_str());
            continue;
        }
        if (doc->kind() == "generator") out.push_back(p.string());
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// ----- shaders -----

bool KXISFGeneratorFile::canInitWithPath(const std::string& path) { return kxpath::lowerExtension(path) == "fs"; }

KXFileClass KXISFGeneratorFile::fileClass() {
    KXFileClass c;
    c.className = "KXISFGeneratorFile";
    c.kind = "ISF Generator";
    c.type = kxfiletype::ISFGenerator;
    c.supportedFileExtensions = {"fs"};
    c.supportedUTIs = {"org.khronos.glsl.fragment-shader"};
    c.mdSearchKindString = "(kMDItemKind = \"OpenGL Shading Language Fragment Shader\"cd)";
    // Both tests go by the extension alone and read nothing, so filters and transitions are
    // accepted here as well. Only the folder walk above tells generators apart.
    c.canInitWithPath = [](const std::string& path) { return canInitWithPath(path); };
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) { return canInitWithPath(item.path()); };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXISFGeneratorFile> KXISFGeneratorFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXISFGeneratorFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXISFGeneratorFile>("KXISFGeneratorFile", [&](KXISFGeneratorFile& f) {
        f.initWithPath(path);
        // The item is shown without its extension: "Plasma.fs" becomes "Plasma". The manager also
        // uses this name for the localized path.
        f.setFileName(kxpath::deletingExtension(kxpath::lastComponent(path)));
        // Has to follow initWithPath, because it reads the source through filePath().
        f.readMetadata();
    });
}

Ref<KXISFGeneratorFile> KXISFGeneratorFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item || item->path().empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXISFGeneratorFile initWithMetadataItem:]");
        return nullptr;
    }
    return makeKind<KXISFGeneratorFile>("KXISFGeneratorFile", [&](KXISFGeneratorFile& f) {
        // Sets the path first, for the same reason as in createWithPath: readMetadata opens the
        // file itself and takes nothing from the metadata item.
        f.initWithMetadataItem(item);
        f.setFileName(kxpath::deletingExtension(kxpath::lastComponent(item->path())));
        f.readMetadata();
    });
}

// Answers a dictionary even on failure, then an empty one, so callers can look up keys without
// checking first.
Value KXISFGeneratorFile::metadataForISFAtPath(const std::string& path) {
    Value out = Value::dictionary();
    if (path.empty()) return out;
    std::string text;
    if (!librarysources::readSmallFile(path, kMaxShaderBytes, &text)) {
        KXLog("\t\terr: couldn't load file %s in %s", logging::quoted(path).c_str(),
              "+[KXISFGeneratorFile metadataForISFAtPath:]");
        return out;
    }
    return metadataForISFText(text, path);
}

Value KXISFGeneratorFile::metadataForISFText(const std::string& text, const std::string& path) {
    Value out = Value::dictionary();
    const size_t open = text.find("/*");
    const size_t close = open == std::string::npos ? std::string::npos : text.find("*/", open + 2);
    if (close == std::string::npos) return out;
    const std::string header = text.substr(open + 2, close - open - 2);
    // With exceptions turned off, a syntax error gives a discarded value, which is tested next.
    nlohmann::json json = nlohmann::json::parse(header, nullptr, false);
    if (json.is_discarded()) {
        // Quoted on one line and cut short: a broken header may be megabytes of anything.
        constexpr size_t kShown = 200;
        std::string shown = isf::quote(header.substr(0, kShown));
        if (header.size() > kShown)
            shown += " (the first " + std::to_string(kShown) + " of " + std::to_string(header.size()) + " bytes)";
        KXLog("\t\terr: couldn't make jsonObject in %s, string was %s", "+[KXISFGeneratorFile metadataForISFAtPath:]",
              shown.c_str());
        return out;
    }
    // A header such as "[]" or "3" is valid JSON but has no keys to look up.
    if (!json.is_object()) {
        KXLog("\t\terr: jsonObject was wrong class, %s", "+[KXISFGeneratorFile metadataForISFAtPath:]");
        KXLog("\t\terr: file was %s", logging::quoted(path).c_str());
        return out;
    }
    // Once the header is an object, CATEGORIES is present in the result, if only as an empty
    // array. Entries that are not strings are dropped: ["Noise", 3] gives ["Noise"].
    Value cats = Value::array();
    if (auto c = json.find("CATEGORIES"); c != json.end() && c->is_array())
        for (const auto& name : *c)
            if (name.is_string()) cats.push_back(name.get<std::string>());
    out.set("CATEGORIES", cats);
    for (const char* key : {"DESCRIPTION", "CREDIT"})
        if (auto v = json.find(key); v != json.end() && v->is_string()) out.set(key, v->get<std::string>());
    return out;
}

// Missing or empty parts leave no line behind. A credit of "Ann" with the category "Noise" and no
// description gives "Credit: Ann", "Categories:" and an indented "Noise".
std::string KXISFGeneratorFile::extendedDescriptionForISFMetadata(const Value& metadata) {
    if (!metadata.isDictionary()) return {};
    std::string d;
    if (metadata["DESCRIPTION"].isString() && !metadata["DESCRIPTION"].toString().empty())
        d += "Description: " + metadata["DESCRIPTION"].toString() + "\n";
    if (metadata["CREDIT"].isString() && !metadata["CREDIT"].toString().empty())
        d += "Credit: " + metadata["CREDIT"].toString() + "\n";
    const Value& cats = metadata["CATEGORIES"];
    if (cats.isArray() && cats.size() > 0) {
        d += "Categories:\n";
        for (size_t i = 0; i < cats.size(); ++i) d += "  " + cats.at(i).toString() + "\n";
    }
    return d;
}

void KXISFGeneratorFile::readMetadata() {
    Value md = metadataForISFAtPath(filePath());
    // The attributes are written only when there are categories, whereas the description is set in
    // either case. The first key is the one categories() reads back; the second is the standard
    // Spotlight keywords key.
    if (md["CATEGORIES"].isArray() && md["CATEGORIES"].size() > 0) {
        setAttribute(md["CATEGORIES"], kCategoriesAttribute);
        setAttribute(md["CATEGORIES"], "kMDItemKeywords");
    }
    setExtendedFileDescription(extendedDescriptionForISFMetadata(md));
}

std::vector<std::string> KXISFGeneratorFile::categories() {
    std::vector<std::string> out;
    Value cats = attributeForKey(kCategoriesAttribute);
    // The array test sits in the loop condition, so a shader without the attribute gives an empty
    // list.
    for (size_t i = 0; cats.isArray() && i < cats.size(); ++i) out.push_back(cats.at(i).toString());
    return out;
}

void KXISFGeneratorFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::ISFGenerator);
    // Both attributes start out as empty dictionaries.
    setAttribute(Value::dictionary(), "uiBuilderISF");
    setAttribute(Value::dictionary(), "isfLclPrestAttrib");
}

// Asks the manager registered at "/ISFSources" whether its "All" collection holds this very
// object; without such a manager the answer is no. shared_from_this needs an owning reference, so
// this must not be called from a constructor. The const is cast away only to fit the parameter of
// listsShader.
bool KXISFGeneratorFile::isBuiltInFile() const {
    auto manager = std::dynamic_pointer_cast<KXISFGeneratorManager>(
        KXFileManager::defaultManager()->registeredFileAtPath("/ISFSources"));
    auto self = std::const_pointer_cast<KXISFGeneratorFile>(
        std::static_pointer_cast<const KXISFGeneratorFile>(shared_from_this()));
    return manager && manager->listsShader(self);
}

void KXISFGeneratorFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    // An icon that is already held is kept, so loading again neither asks the cache nor renders.
    if (isDeleted() || !copyLockRetainedIcon().empty()) return;
    const std::string path = filePath();
    Value::Data icon = KXThumbnailCache::globalCache()->cachedThumbForPath(path);
    // Only the shaders the ISF directory lists are rendered for a thumbnail (through the
    // high-priority node); others show a cached one, so a layer's own load compiles no icon.
    if (icon.empty() && isBuiltInFile()) {
        icon = generatoricons::renderISFIcon(path, true);
        // Only a real picture is cached, so a shader that failed to render is tried again on a
        // later load.
        if (!icon.empty()) KXThumbnailCache::globalCache()->cacheThumbForPath(icon, path);
    }
    if (!icon.empty()) setIcon(icon);
}

void KXISFGeneratorFile::unload() {
    KXFile::unload();
    setStatus(kxfilestatus::NotLoaded);
}

// ----- the category lists -----

KXFileClass KXISFGeneratorManager::fileClass() {
    return managerClass<KXISFGeneratorManager>("KXISFGeneratorManager", "ISF Sources", kxfiletype::ISFGeneratorManager,
                                               "/ISFSources");
}

Ref<KXISFGeneratorManager> KXISFGeneratorManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXISFGeneratorManager initWithPath:]");
        return nullptr;
    }
    auto m = makeKind<KXISFGeneratorManager>("KXISFGeneratorManager", [&](KXISFGeneratorManager& f) {
        f.initWithPath(path);
        f.setFileName("ISF Sources");
    });
    // The search folder is worked out from the user folder at each load, so refreshing a loaded
    // manager is enough to follow a changed path.
    m->observe("KXUserPathChangedNotification", [](KXSourceManager& s) { s.refreshIfLoaded(); });
    return m;
}

std::vector<std::string> KXISFGeneratorManager::defaultSearchPaths() { return {librarysources::userFolder() + "/ISF"}; }

void KXISFGeneratorManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::ISFGeneratorManager);
}

std::vector<std::string> KXISFGeneratorManager::foundCats() const {
    // Hands out a copy made under the lock, because a load may be adding categories meanwhile.
    std::lock_guard lock(catsLock_);
    return foundCats_;
}

// Takes its own reference under the lock and searches after releasing it, so catsLock_ is not held
// while the collection is asked for its contents. Until a load has set all_, the answer is no.
bool KXISFGeneratorManager::listsShader(const Ref<KXFile>& shader) const {
    Ref<KXFileCollection> all;
    {
        std::lock_guard lock(catsLock_);
        all = all_;
    }
    if (!all || !shader) return false;
    auto members = all->contents();
    return std::find(members.begin(), members.end(), shader) != members.end();
}

// Prepares a collection as one of the manager's lists: kept in memory rather than on disk, with
// the manager as parent and delegate. Read-only is lifted for the changes and put back last. Only
// "All" is told to load its files; the category lists are kept out of searches instead, as their
// shaders are in "All" already.
void KXISFGeneratorManager::configure(const Ref<KXFileCollection>& c, const std::string& name, bool all) {
    auto self = selfRef<KXFile>();
    c->setIsReadOnly(false);
    c->setFileName(name);
    c->setShouldWriteToDisk(false);
    c->setDiskBased(false);
    c->setWantsUniquePages(true);
    c->setParent(self);
    c->addDelegate(self);
    if (all)
        c->setLoadFiles(true);
    else
        c->setContentsIsSearchable(false);
    c->setIsReadOnly(true);
}

// Works in stages: collect the paths, turn them into shader items, group the items by category,
// publish the sorted list of collections, and then fill and describe each collection. Collections
// from an earlier load are reused, so a reload adds to the existing list.
void KXISFGeneratorManager::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    auto manager = KXFileManager::defaultManager();
    std::vector<std::string> paths;
    // The user's shaders come before the system's; each folder's paths are sorted, but the joined
    // list is not sorted again.
    for (const auto& folder : defaultSearchPaths()) {
        auto found = generativeSourcesForPath(folder);
        paths.insert(paths.end(), found.begin(), found.end());
    }
    auto system = generativeSourcesForPath(kSystemSearchPath);
    paths.insert(paths.end(), system.begin(), system.end());

    std::vector<Ref<KXISFGeneratorFile>> shaders;
    for (const auto& p : paths) {
        auto shader =
            std::dynamic_pointer_cast<KXISFGeneratorFile>(manager->lookupFileAtPathOfType(p, kxfiletype::ISFGenerator));
        // Passes over a path whose lookup gives nothing or an item of another class.
        if (!shader) continue;
        shaders.push_back(shader);
        shader->addLocalizedPath("ISFSources:/" + shader->fileName());
    }
    // Stays 0 when no path was found or there is no "All" collection, which selects the "No ISF
    // shaders detected" text at the end.
    size_t count = 0;
    if (!paths.empty()) {
        // Starts from the present contents, so the collections already listed are found again and
        // not added or configured twice.
        std::vector<Ref<KXFile>> list = contents();
        auto all = std::dynamic_pointer_cast<KXFileCollection>(
            manager->lookupFileAtPathOfType(kAllPath, kxfiletype::Collection));
        if (all && std::find(list.begin(), list.end(), all) == list.end()) {
            configure(all, "All", true);
            list.push_back(all);
        }
        {
            std::lock_guard lock(catsLock_);
            all_ = all;
        }
        // Gathers, once each, the collections met in this load; these get their members and
        // description renewed below.
        std::vector<Ref<KXFileCollection>> described;
        if (all) described.push_back(all);
        std::map<std::string, std::vector<Ref<KXFile>>> byCategory;
        for (const auto& shader : shaders) {
            for (const auto& cat : shader->categories()) {
                if (!kxpath::isSingleComponent(cat)) continue;  // a category is one path component
                auto coll = std::dynamic_pointer_cast<KXFileCollection>(
                    manager->lookupFileAtPathOfType(categoryPath(cat), kxfiletype::Collection));
                if (!coll) continue;
                bool isNew;
                {
                    // foundCats_ outlives a single load, so a category is new only the first time
                    // this manager meets it. The lock is released before configure runs.
                    std::lock_guard lock(catsLock_);
                    isNew = std::find(foundCats_.begin(), foundCats_.end(), cat) == foundCats_.end();
                    if (isNew) foundCats_.push_back(cat);
                }
                if (isNew) {
                    // The comparison covers a category whose lookup gives the "All" collection
                    // itself, which must keep its file loading.
                    configure(coll, cat, coll == all);
                    if (std::find(list.begin(), list.end(), coll) == list.end()) list.push_back(coll);
                }
                auto& members = byCategory[cat];
                // A shader that names the same category twice is still entered once.
                if (std::find(members.begin(), members.end(), shader) == members.end()) members.push_back(shader);
                if (std::find(described.begin(), described.end(), coll) == described.end()) described.push_back(coll);
            }
        }
        if (all) {
            // The collection is read-only between loads, so the flag is lifted just for this
            // change. "All" is filled here, before its size is taken for the count below.
            all->setIsReadOnly(false);
            all->moveFilesToIndex(std::vector<Ref<KXFile>>(shaders.begin(), shaders.end()), 0);
            all->setIsReadOnly(true);
        }
        // Sorts by name first and then moves "All" to the front: "Zebra", "All", "abstract" become
        // "abstract", "All", "Zebra" and finally "All", "abstract", "Zebra".
        std::stable_sort(list.begin(), list.end(), byNameIgnoringCase);
        if (all) {
            list.erase(std::remove(list.begin(), list.end(), Ref<KXFile>(all)), list.end());
            list.insert(list.begin(), all);
        }
        replaceContents(list, true);
        count = all ? all->contents().size() : 0;
        for (const auto& coll : described) {
            coll->setIsReadOnly(false);
            // This lookup works because configure gave the collection the category as its file
            // name. "All" has no entry unless a shader names a category "All"; otherwise just its
            // description is renewed here.
            if (auto it = byCategory.find(coll->fileName()); it != byCategory.end()) {
                coll->moveFilesToIndex(it->second, 0);
                // Sorting comes after the move, so new and earlier members end up in one order.
                coll->sortContents(byNameIgnoringCase);
            }
            coll->setExtendedFileDescription("Format: ISF Collection\nCategory: " + coll->fileName() +
                                             "\nContents: " + std::to_string(coll->contents().size()) + " Shaders\n");
            coll->setIsReadOnly(true);
            // Sent last, when members, description and the read-only flag are settled, so
            // delegates that look at the collection see its final state.
            coll->notifyDelegatesFileDidChange();
        }
    }
    setExtendedFileDescription("Format: ISF Source Manager\nDescription: Shows detected ISF categories\n" +
                               (count ? "Contents: " + std::to_string(count) + " ISF shaders\n"
                                      : std::string("Contents: No ISF shaders detected\n")));
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXISFGeneratorFile, "KXFile", nullptr,
                   (kxkinds::entry(KXISFGeneratorFile::fileClass(), 130,
                                   kxkinds::anyOf("kMDItemContentType", {"org.khronos.glsl.fragment-shader"}))))
JEXO_REGISTER_KIND(KXISFGeneratorManager, "KXFile", nullptr, (kxkinds::entry(KXISFGeneratorManager::fileClass(), 160)))
