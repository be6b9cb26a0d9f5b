/*
 * Builds library items from paths, types or metadata, and looks after their names, attributes,
 * icons, children and load state. A registry of classes decides which kind accepts a file, and
 * setFilePath enters the new item with KXFileManager. Weakly held delegates answer what they need,
 * updateStatus turns the strongest answer into a queue entry, and loadIfNeeded, clearCacheIfNeeded
 * or unload carries it out. Snapshots turn an item into a dictionary and back, keeping archived
 * bytes so unchanged fields are not encoded again. Separate locks guard attributes, icon,
 * contents, delegates and loading; delegates are called on copied lists, outside their lock.
 */
#include "app/library/items/KXFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePredicateAttributes.h"
#include "app/library/items/KXPaths.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/metadata/MDPredicate.h"
#include "platform/ui/Image.h"

namespace {

// Never destroyed, like the registry: loader threads look kinds up while the process exits.
std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// A deque: registered classes never move, so pointers to them stay valid.
std::deque<KXFileClass>& registry() {
    static auto* r = new std::deque<KXFileClass>;
    return *r;
}
// The last ID handed out. nextUniqueID adds one before it answers, so the first ID is 1.
std::atomic<int64_t> uniqueCounter{0};
// Filled once by classInit from the user default. synopsisEnabled runs classInit first, since an
// earlier read would see only this initial false.
std::atomic<bool> synopsisFlag{false};

// stat follows symbolic links, so a link that leads nowhere counts as no file. An empty path
// answers false without a system call.
bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The archived fields of a folder's children ("attribs", "relinkHint"), decoded before the
// children are restored, several at once: a page of thousands of clips decodes each on its own
// otherwise, one after another. By the stored value they were decoded from; the restore of a
// child looks its fields up here before it decodes them itself.
struct Decoded {
    std::optional<Value> value;
    // When set, the stored bytes must not stand in for the decoded value. restoreSnapshot then
    // drops its kept archive, and the next snapshot encodes the value anew.
    bool foreign = false;
};
using DecodedAhead = std::unordered_map<const Value*, Decoded>;
// Points at the table on the stack of the innermost restoreSnapshot running on this thread, and is
// null outside one. Being per thread, it needs no lock.
thread_local DecodedAhead* decodedAhead = nullptr;

// The table's keys are addresses inside children, so that array must neither move nor change while
// the table is in use.
DecodedAhead decodeAhead(const Value::Array& children) {
    constexpr size_t kFewest = 64;  // fewer decode as they are restored
    std::vector<const Value*> archived;
    // 64 children that each hold both fields as data give 128 values to decode; 63 children give
    // none, and the table comes back empty.
    if (children.size() >= kFewest)
        for (const Value& child : children)
            for (const char* key : {"attribs", "relinkHint"})
                if (const Value& v = child[key]; v.isData()) archived.push_back(&v);
    // Sized before the work starts: each index writes only its own element, so the decoders need
    // no lock and nothing is reallocated under them.
    std::vector<Decoded> decoded(archived.size());
    KXFileManager::forEachItem(archived.size(), [&](size_t i) {
        decoded[i].value = keyedarchive::unarchive(archived[i]->asData(), &decoded[i].foreign);
    });
    DecodedAhead out;
    out.reserve(archived.size());
    for (size_t i = 0; i < archived.size(); ++i) out.emplace(archived[i], std::move(decoded[i]));
    return out;
}

// A stored archived field as decodeAhead left it, or decoded now.
std::optional<Value> decodeStored(const Value& stored, bool& foreign) {
    // A value not stored as data takes another route and leaves foreign as the caller set it.
    // Callers therefore test isData as well before they keep the stored bytes.
    if (!stored.isData()) return keyedarchive::unarchiveStored(stored);
    if (decodedAhead)
        if (auto found = decodedAhead->find(&stored); found != decodedAhead->end()) {
            foreign = found->second.foreign;
            // The value is moved out, so an entry can serve only one read.
            return std::move(found->second.value);
        }
    return keyedarchive::unarchive(stored.asData(), &foreign);
}

}  // namespace

namespace kxpath {
// Trailing slashes are dropped first, though a lone "/" is kept: "/a/b/" gives "b", "b" gives "b"
// and "/" gives an empty string.
std::string lastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}
// The extension comes without its dot, and a name that merely starts with a dot has none:
// "a.tar.gz" gives "gz", while ".profile" and "clip" give an empty string.
std::string extension(const std::string& path) {
    std::string last = lastComponent(path);
    size_t dot = last.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
}
// Expects a bare name, not a path: the last dot is sought in the whole string, so "a.b/c" would be
// cut to "a". Callers with a path take lastComponent first. ".profile" is left whole.
std::string deletingExtension(const std::string& name) {
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
// "/a/b/" gives "/a", "/a" gives "/" and "/" gives itself, so walking upwards never leaves the
// root. A relative name without a slash gives an empty string.
std::string deletingLastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}
// Adds a slash only where dir lacks one: "/a" and "/a/" with "b" both give "/a/b". An empty dir
// gives the component alone.
std::string appending(const std::string& dir, const std::string& component) {
    if (dir.empty()) return component;
    return dir.back() == '/' ? dir + component : dir + "/" + component;
}
// Used for child names read from a snapshot. A slash or ".." would place the child outside its
// folder, and an embedded null byte would end the path early in C calls such as stat.
bool isSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be where char is signed.
std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
std::string lowerExtension(const std::string& path) { return lowerCase(extension(path)); }
bool hasPrefix(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace kxpath

namespace {
// Whether an item's name shows its file's extension: a name made from the path does, a kind's
// or a metadata item's display name may not. A path without one tells nothing; the full name wins.
bool nameShowsExtension(const std::string& name, const std::string& path) {
    // For "clip.mov" and the extension "mov" the comparison starts at index 4 and sees ".mov". The
    // strict size test keeps that index from going below zero.
    const std::string ext = kxpath::extension(path);
    return name.empty() || ext.empty() ||
           (name.size() > ext.size() && name.compare(name.size() - ext.size() - 1, std::string::npos, "." + ext) == 0);
}
}  // namespace

// ----- kinds -----

bool KXFileClass::acceptsPath(const std::string& path) const {
    // A kind's own test replaces the extension list entirely; its refusal is final.
    if (canInitWithPath) return canInitWithPath(path);
    // Only the path's extension is lowered, so supportedFileExtensions has to hold lower case
    // entries or they never match.
    std::string ext = kxpath::lowerExtension(path);
    if (ext.empty()) return false;
    return std::find(supportedFileExtensions.begin(), supportedFileExtensions.end(), ext) !=
           supportedFileExtensions.end();
}

// A kind's own metadata test decides alone when there is one. Otherwise any type in the item's
// content type tree that the kind supports is enough, and the path test is the last resort.
bool KXFileClass::acceptsMetadataItem(const KXMetadataItem& item) const {
    if (canInitWithMetadataItem) return canInitWithMetadataItem(item);
    Value tree = item.valueForAttribute("kMDItemContentTypeTree");
    for (const auto& t : tree.asArray())
        if (std::find(supportedUTIs.begin(), supportedUTIs.end(), t.toString()) != supportedUTIs.end()) return true;
    return acceptsPath(item.path());
}

// The first registration of a class name wins and later ones are ignored without notice.
// Registration order matters, because lookups try the classes in that order and take the first
// that accepts.
void KXFile::registerFileClass(const KXFileClass& cls) {
    std::lock_guard lock(registryMutex());
    auto& r = registry();
    for (const auto& c : r)
        if (c.className == cls.className) return;
    r.push_back(cls);
}

// Pointers to the registered classes, registry order: callers read them (and run the kinds'
// accept tests) without the registry lock and without copying every class; the deque keeps
// them valid.
static std::vector<const KXFileClass*> registeredClasses() {
    // Must come before the lock: classInit registers classes under the same mutex, which a thread
    // cannot take twice.
    KXFile::classInit();
    std::lock_guard lock(registryMutex());
    std::vector<const KXFileClass*> out;
    out.reserve(registry().size());
    for (const auto& c : registry()) out.push_back(&c);
    return out;
}

// Classes are never removed, so a pointer into the registry stays valid once classInit has
// registered everything; lookups return pointers to that stable storage.
static const KXFileClass* findClass(const std::function<bool(const KXFileClass&)>& pred) {
    // pred runs with the registry lock held, so it must not itself look up or register a class.
    // classInit has to come before the lock here too.
    KXFile::classInit();
    std::lock_guard lock(registryMutex());
    for (const auto& c : registry())
        if (pred(c)) return &c;
    return nullptr;
}

const KXFileClass* KXFile::classForFileType(int64_t type) {
    const KXFileClass* c = findClass([&](const KXFileClass& k) { return k.type == type; });
    if (!c) KXLog("\t\terr: could not find class %ld, %s", long(type), "+[KXFile classForFileType:]");
    return c;
}

// The first class in registry order that takes part in type checks and accepts the file wins, so a
// broad kind registered early hides a narrower one behind it. An empty or unaccepted path gives
// null.
const KXFileClass* KXFile::classForFileAtPath(const std::string& path) {
    if (path.empty()) return nullptr;
    Ref<KXMetadataItem> md = KXMetadataItem::createWithPath(path);
    for (const KXFileClass* c : registeredClasses()) {
        if (!c->allowTypeCheck) continue;
        // Metadata is used only when it is for exactly the path asked about. A class then wins by
        // either test; otherwise the path test decides alone.
        bool wins =
            (md && md->path() == path) ? (c->acceptsMetadataItem(*md) || c->acceptsPath(path)) : c->acceptsPath(path);
        if (wins) return c;
    }
    return nullptr;
}

// Unlike classForFileAtPath, this asks classes whose allowTypeCheck is off as well.
const KXFileClass* KXFile::classForMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return findClass([&](const KXFileClass& k) { return k.acceptsMetadataItem(*item); });
}

std::vector<std::string> KXFile::supportedKinds() {
    std::vector<std::string> out;
    for (const KXFileClass* c : registeredClasses())
        if (!c->kind.empty()) out.push_back(c->kind);
    return out;
}

// Null kinds give "(false)", while a list that names no registered kind gives an empty string. Two
// matches are joined as "A||B", in registry order rather than the order of kinds.
std::string KXFile::searchStringForKinds(const std::vector<std::string>* kinds) {
    if (!kinds) return "(false)";
    std::string out;
    for (const KXFileClass* c : registeredClasses()) {
        if (c->kind.empty() || std::find(kinds->begin(), kinds->end(), c->kind) == kinds->end()) continue;
        if (!out.empty()) out += "||";
        out += c->mdSearchKindString;
    }
    return out;
}

// A class whose kindPredicate does not parse is left out. With null, empty or unknown kinds no
// part remains, and the constant false predicate matches nothing.
std::shared_ptr<mdpredicate::Predicate> KXFile::searchPredicateForKinds(const std::vector<std::string>* kinds) {
    std::vector<std::shared_ptr<mdpredicate::Predicate>> parts;
    if (kinds)
        for (const KXFileClass* c : registeredClasses())
            if (!c->kind.empty() && std::find(kinds->begin(), kinds->end(), c->kind) != kinds->end())
                if (auto p = mdpredicate::Predicate::parse(c->kindPredicate)) parts.push_back(p);
    if (parts.empty()) return mdpredicate::Predicate::constant(false);
    return mdpredicate::Predicate::compound("OR", std::move(parts));
}

// A UTI supported by two classes appears twice, as nothing here removes duplicates.
std::vector<std::string> KXFile::allSupportedUTIs() {
    std::vector<std::string> out;
    for (const KXFileClass* c : registeredClasses())
        out.insert(out.end(), c->supportedUTIs.begin(), c->supportedUTIs.end());
    return out;
}

// Callers on other threads wait until the one run is complete, so none sees a half filled
// registry. Code called from inside must not call classInit again, as a nested call_once on the
// same flag would deadlock.
void KXFile::classInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        synopsisFlag.store(UserDefaults::standard().boolForKey("enableSynopsis"));
        for (const auto& cls : ClassRegistry::shared().detailsOf<KXFileClass>("KXFile")) registerFileClass(*cls);
        // The UTIs are copied out under the lock, which the lambda releases when it returns, so
        // addTypeTreeForUTI runs without it.
        for (const auto& uti : [] {
                 std::lock_guard lock(registryMutex());
                 std::vector<std::string> utis;
                 for (const auto& c : registry())
                     utis.insert(utis.end(), c.supportedUTIs.begin(), c.supportedUTIs.end());
                 return utis;
             }())
            KXMetadataItem::addTypeTreeForUTI(uti);
    });
}

bool KXFile::synopsisEnabled() {
    classInit();
    return synopsisFlag.load();
}

// Null can mean an empty path, a path no class accepts, or a class that has no maker for paths.
Ref<KXFile> KXFile::fileAtPath(const std::string& path) {
    if (path.empty()) return nullptr;
    const KXFileClass* c = classForFileAtPath(path);
    return c && c->createWithPath ? c->createWithPath(path) : nullptr;
}

// The class is found by its type number alone; whether it would accept this path is not asked
// here.
Ref<KXFile> KXFile::fileAtPathOfType(const std::string& path, int64_t type) {
    if (path.empty()) return nullptr;
    const KXFileClass* c = classForFileType(type);
    return c && c->createWithPath ? c->createWithPath(path) : nullptr;
}

Ref<KXFile> KXFile::fileForMetadataItem(const Ref<KXMetadataItem>& item) {
    const KXFileClass* c = classForMetadataItem(item);
    return c && c->createWithMetadataItem ? c->createWithMetadataItem(item) : nullptr;
}

// Makes a plain item without a kind class, so kind() is empty and className() is "KXFile".
// Construction and initialising are separate steps because setFilePath hands out a reference to
// the item, which a constructor cannot do.
Ref<KXFile> KXFile::createWithPath(const std::string& path) {
    auto f = makeObject<KXFile>();
    f->initWithPath(path);
    return f;
}

Ref<KXFile> KXFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    auto f = makeObject<KXFile>();
    f->initWithMetadataItem(item);
    return f;
}

Ref<KXFile> KXFile::createEmptyFile() {
    auto f = makeObject<KXFile>();
    f->initEmptyFile();
    return f;
}

std::string KXFile::resolveAliasFilePath(const std::string& path) {
    // Symbolic links stand for aliases: the resolved path when the link leads somewhere.
    // The link is looked at first: resolving walks every folder of the path, for nothing unless
    // the path is a link.
    if (path.empty()) return path;
    // lstat describes the link itself, where stat would describe its target and never report a
    // link.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // Given a null buffer, realpath allocates the result, which has to be freed here. It answers
    // null for a link that leads nowhere, and the path is then returned as it came.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

int64_t KXFile::nextUniqueID() { return ++uniqueCounter; }

// Raises the counter to a restored ID so that new items cannot get the same one. With the counter
// at 5, an ID of 9 makes the next new one 10, while 3 changes nothing. When another thread moves
// the counter first, the failed exchange reloads cur and the test is made again.
void KXFile::loadedFileWithUniqueID(int64_t uid) {
    int64_t cur = uniqueCounter.load();
    while (uid > cur && !uniqueCounter.compare_exchange_weak(cur, uid)) {}
}

// ----- initialisers -----

KXFile::KXFile() = default;

// Runs first in each initialiser: setFilePath registers the item, and initEmptyFile builds its
// path from the ID given here.
void KXFile::generalInit() {
    auto& d = UserDefaults::standard();
    sizingMode_.store(d.integerForKey("FileMaxImageSizeMode"));
    // The size follows this first mode only. FileDefaultSizeMode, read further down, may replace
    // the mode but leaves the size as chosen here: 0 by 0 for -1, otherwise the user's defaults or
    // 640 by 480.
    if (sizingMode() == -1) {
        size_.set(gfx::Size{0, 0});
    } else {
        Value w = d.objectForKey("FileDefaultSizeWidth"), h = d.objectForKey("FileDefaultSizeHeight");
        size_.set(gfx::Size{double(w.isNull() ? 640 : w.toInt()), double(h.isNull() ? 480 : h.toInt())});
    }
    Value fps = d.objectForKey("FileDefaultFPS");
    fps_.store(fps.isNull() ? 30.0 : fps.toDouble());
    uniqueFileID_.store(nextUniqueID());
    Value lock = d.objectForKey("FileDefaultLockState");
    if (!lock.isNull()) isLocked_.store(lock.toBool());
    Value mode = d.objectForKey("FileDefaultSizeMode");
    if (!mode.isNull()) sizingMode_.store(mode.toInt());
    // Only a stored 0 switches this off; a missing key or any other number leaves the member's
    // initial value.
    Value rvt = d.objectForKey("FileDefaultRevertState");
    if (!rvt.isNull() && rvt.toInt() == 0) revertOnEject_.store(false);
}

void KXFile::initWithPath(const std::string& path) {
    generalInit();
    setFilePath(path);
    // Only a path that starts with a slash is a file on disk. One such as "jexo:/x" takes the last
    // branch, which sets a name but neither metadata nor a status.
    isDiskBased_.store(path.rfind("jexo:/", 0) != 0 && !path.empty() && path[0] == '/');
    if (isDiskBased()) {
        Ref<KXMetadataItem> md = KXMetadataItem::createWithPath(path);
        metaData_.set(md);
        if (md) {
            // Names are tried in order: the file system name, the display name, then the last path
            // component without its extension. The first one that is not empty is taken.
            std::string n = md->valueForAttribute("kMDItemFSName").toString();
            relinkHint_.set(md->valueForAttribute("kMDItemContentCreationDate"));
            if (n.empty()) n = md->valueForAttribute("kMDItemDisplayName").toString();
            if (n.empty()) n = kxpath::deletingExtension(kxpath::lastComponent(path));
            if (n.empty()) KXLog("err: Could not determine name of file at path on initWithPath %s", path.c_str());
            fileName_.set(n);
        } else {
            // With no metadata the whole last component is the name, extension included.
            // nameShowsExtension later tells this form from the short one.
            fileName_.set(kxpath::lastComponent(path));
        }
        fileType_.set(kxpath::extension(filePath()));
        if (md)  // made only for a path that stat() found
            updateStatus();
        else
            status_.store(kxfilestatus::Missing);
    } else {
        fileName_.set(kxpath::deletingExtension(kxpath::lastComponent(path)));
    }
}

// The item must not be null; createWithMetadataItem tests that beforehand. Here the display name
// without its extension comes first, unlike initWithPath, which prefers the file system name.
void KXFile::initWithMetadataItem(const Ref<KXMetadataItem>& item) {
    generalInit();
    metaData_.set(item);
    isDiskBased_.store(fileExists(item->path()));
    setFilePath(item->path());
    std::string n = kxpath::deletingExtension(item->displayName());
    relinkHint_.set(item->valueForAttribute("kMDItemContentCreationDate"));
    if (n.empty()) n = item->valueForAttribute("kMDItemFSName").toString();
    if (n.empty()) n = kxpath::deletingExtension(kxpath::lastComponent(filePath()));
    if (n.empty())
        KXLog("err: Could not determine name of file at path on initWithMetadataItem %s", filePath().c_str());
    fileName_.set(n);
    updateStatus();
}

// The ID goes into the path, so each empty item has a path of its own: ID 12 gives "KXFile:/12".
void KXFile::initEmptyFile() {
    generalInit();
    isEmptyFile_ = true;
    setFilePath("KXFile:/" + std::to_string(uniqueFileID()));
}

std::string KXFile::kind() const { return kindClass_ ? kindClass_->kind : std::string(); }

std::string KXFile::className() const { return kindClass_ ? kindClass_->className : std::string("KXFile"); }

// ----- inspection -----

Hook<Ref<InspectorObject>()> KXFile::fileInspectorMaker("KXFile::fileInspectorMaker");

namespace {
std::mutex gFileInspectorLock;
Ref<InspectorObject>& madeFileInspector() {
    static Ref<InspectorObject>* made = new Ref<InspectorObject>();  // lives until exit
    return *made;
}

// The inspector made so far and not torn down; making one builds views, so only the main
// thread's inspecting does, never an item leaving it from a loading thread.
Ref<InspectorObject> existingFileInspector() {
    std::lock_guard guard(gFileInspectorLock);
    const Ref<InspectorObject>& made = madeFileInspector();
    return made && !made->deleted() ? made : nullptr;
}
}  // namespace

Ref<InspectorObject> KXFile::fileInspector() {
    // The maker runs with this lock held, so it must not call fileInspector or the uninspect
    // methods, which take the same lock. When it returns null, nothing is registered and the next
    // call tries again.
    std::lock_guard guard(gFileInspectorLock);
    Ref<InspectorObject>& made = madeFileInspector();
    // One torn down with the shell that made it is made anew, with the new shell's maker.
    if (!made || made->deleted())
        if ((made = fileInspectorMaker())) InspectorChainManager::registerInspectorObject(made);
    return made;
}

namespace {
// An item's own inspector goes before the shared one. Null and empty files get none, which makes
// the inspect calls do nothing.
Ref<InspectorObject> inspectorFor(const Ref<KXFile>& file) {
    if (!file || file->isEmptyFile()) return nullptr;
    Ref<InspectorObject> inspector = file->inspectorInstance();
    return inspector ? inspector : KXFile::fileInspector();
}
}  // namespace

// The earlier selection is cleared only once an inspector is known, so asking for an empty file
// leaves the present inspection as it is. uninspectAll acts on the shared inspector, not on an
// item's own.
void KXFile::inspectThisObject(const Ref<KXFile>& file) {
    if (Ref<InspectorObject> inspector = inspectorFor(file)) {
        uninspectAll();
        inspector->inspectThisObject(file);
    }
}

void KXFile::inspectThisObjectToo(const Ref<KXFile>& file) {
    if (Ref<InspectorObject> inspector = inspectorFor(file)) inspector->inspectThisObjectToo(file);
}

void KXFile::uninspectThisObject(const Ref<KXFile>& file) {
    Ref<InspectorObject> inspector = existingFileInspector();
    if (file && inspector && inspector->countOfObjectsInInspector() > 0) inspector->uninspectThisObject(file);
}

void KXFile::uninspectAll() {
    Ref<InspectorObject> inspector = existingFileInspector();
    if (inspector && inspector->countOfObjectsInInspector() > 0) inspector->uninspectAll();
}

Ref<Object> KXFile::firstInspectedObject() {
    Ref<InspectorObject> inspector = existingFileInspector();
    return inspector ? inspector->firstInspectedObject() : nullptr;
}

// ----- paths -----

void KXFile::setFilePath(const std::string& path) {
    std::string old = filePath_.get();
    filePath_.set(path);
    if (path.empty()) return;
    // While registration is deferred only the path field changes, and the manager is not told.
    if (KXFileManager::registrationDeferredFor(path)) return;
    auto manager = KXFileManager::defaultManager();
    // The first path adds the item to the manager. A later one is reported as a move, so the
    // manager can follow the item from its old path to the new one.
    if (!old.empty())
        manager->moveFileAtPathToPath(old, path);
    else
        manager->addFileToDictionary(selfRef<KXFile>());
}

// A parent held strongly goes first, then the weak one from setParent, and last the folder on disk
// that holds the path.
Ref<KXFile> KXFile::parent() {
    if (isDeleted()) return nullptr;
    if (auto p = parent_.get()) return p;
    if (auto p = parentWeak_.get().lock()) return p;
    std::string path = filePath();
    if (isDiskBased() && !path.empty()) {
        // The root is its own parent, so code that walks upwards has to test for that, as
        // pathComponents and refresh do, or it would never end.
        if (path == "/") return selfRef<KXFile>();
        return KXFileManager::fileAtPath(kxpath::deletingLastComponent(path));
    }
    return nullptr;
}

void KXFile::setParent(const Ref<KXFile>& parent) {
    // An item on disk ignores the call, because its path already names its parent.
    if (isDeleted() || isReadOnly() || isDiskBased()) return;
    // A parent that lists this item among its contents is held weakly, so the pair is no cycle.
    parentWeak_.set(parent);
}

// Lists the item first and its top folder last. For "/a/b" on disk that is b, a, the root and then
// "/Volumes".
std::vector<Ref<KXFile>> KXFile::pathComponents() {
    std::vector<Ref<KXFile>> out;
    Ref<KXFile> cur = selfRef<KXFile>();
    // The depth bound ends the walk should parents off the disk form a ring.
    for (int depth = 0; cur && !cur->isDeleted() && depth < 256; ++depth) {
        out.push_back(cur);
        Ref<KXFile> p = cur->parent();
        if (!p) break;
        if (p.get() == cur.get()) {
            if (cur->isDiskBased())
                if (auto volumes = KXFileManager::fileAtPath("/Volumes")) out.push_back(volumes);
            break;
        }
        cur = p;
    }
    return out;
}

void KXFile::addLocalizedPath(const std::string& path) {
    if (isDeleted() || path.empty()) return;
    {
        std::lock_guard lock(localizedLock_);
        if (std::find(filePathsArray_.begin(), filePathsArray_.end(), path) != filePathsArray_.end()) return;
    }
    // The manager is called between the two locked sections, never under localizedLock_. If it
    // refuses the path, the item's own list stays unchanged.
    if (!KXFileManager::defaultManager()->addLocalizedPath(path, selfRef<KXFile>())) return;
    std::lock_guard lock(localizedLock_);
    filePathsArray_.push_back(path);
}

void KXFile::removeLocalizedPath(const std::string& path) {
    if (isDeleted()) return;
    {
        std::lock_guard lock(localizedLock_);
        if (std::find(filePathsArray_.begin(), filePathsArray_.end(), path) == filePathsArray_.end()) return;
    }
    KXFileManager::defaultManager()->removeLocalizedPath(path, selfRef<KXFile>());
    std::lock_guard lock(localizedLock_);
    std::erase(filePathsArray_, path);
}

std::vector<std::string> KXFile::localizedPaths() const {
    std::lock_guard lock(localizedLock_);
    return filePathsArray_;
}

// An item on disk is its own version and comes back itself. Others load their snapshot into the
// item at the new path; "path" is taken out so it cannot compete with that path, while "uniqueID"
// stays, so both then carry the same ID.
Ref<KXFile> KXFile::createVersionWithFilePath(const std::string& path) {
    if (isDiskBased()) return selfRef<KXFile>();
    if (path.empty()) return nullptr;
    Ref<KXFile> f = KXFileManager::fileAtPathOfType(path, type());
    if (f) {
        Value snap = createSnapshot();
        snap.remove("path");
        f->loadSnapshot(snap);
    }
    return f;
}

// ----- attributes -----

Value KXFile::metaDataForKey(const std::string& key) const {
    auto md = metaData_.get();
    return md ? md->valueForAttribute(key) : Value();
}

// The item's own attributes stand over metadata of the same name, and the key "createSnapshot" is
// answered only when neither holds it.
Value KXFile::attributeForKey(const std::string& key) {
    if (key.empty()) return Value();
    {
        std::lock_guard lock(attributesLock_);
        auto it = attributes_.find(key);
        if (it != attributes_.end()) return it->second;
    }
    // The attributes lock is already released here. It has to be, since createSnapshot further
    // down takes it again through archivedAttributes.
    Value md = metaDataForKey(key);
    if (!md.isNull()) return md;
    if (key == "createSnapshot") return createSnapshot();
    return Value();
}

void KXFile::setAttribute(const Value& value, const std::string& key) {
    // A null value does not clear an entry; removeAttributeForKey does that.
    if (key.empty() || value.isNull()) return;
    std::lock_guard lock(attributesLock_);
    auto [it, added] = attributes_.try_emplace(key, value);
    if (!added) {
        // A load sets again what the item's snapshot already held: the archive stays good.
        if (it->second == value) return;
        it->second = value;
    }
    // The kept bytes no longer match, so the next snapshot has to encode the attributes again.
    archivedAttributes_.reset();
}

void KXFile::removeAttributeForKey(const std::string& key) {
    std::lock_guard lock(attributesLock_);
    if (attributes_.erase(key) > 0) archivedAttributes_.reset();
}

Value::Dictionary KXFile::attributes() const {
    std::lock_guard lock(attributesLock_);
    return attributes_;
}

namespace {
// Equal in every bit an archive stores, where == takes 0 and -0, or any two NaNs, as one.
bool sameToArchive(const Value& a, const Value& b) {
    // Integer 1 and real 1.0 are archived differently, so unlike types never count as the same.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::Type::Real: return std::bit_cast<uint64_t>(a.toDouble()) == std::bit_cast<uint64_t>(b.toDouble());
        case Value::Type::Date:
            return std::bit_cast<uint64_t>(a.asDate().secondsSinceReferenceDate) ==
                   std::bit_cast<uint64_t>(b.asDate().secondsSinceReferenceDate);
        case Value::Type::Array:
            // Given both ends of both ranges, std::equal also compares the lengths, so a shorter
            // array is not taken for a match.
            return std::equal(a.asArray().begin(), a.asArray().end(), b.asArray().begin(), b.asArray().end(),
                              sameToArchive);
        case Value::Type::Dictionary:
            // Entries are compared pairwise in iteration order. Should equal dictionaries ever
            // iterate differently, the answer would be false, which only costs a fresh archive.
            return std::equal(
                a.asDictionary().begin(), a.asDictionary().end(), b.asDictionary().begin(), b.asDictionary().end(),
                [](const auto& x, const auto& y) { return x.first == y.first && sameToArchive(x.second, y.second); });
        default: return a == b;
    }
}
}  // namespace

std::optional<Value::Data> KXFile::archivedAttributes() const {
    // Held for the whole call, so the bytes kept belong to exactly the attributes read. If
    // encoding fails, nothing is kept and the next call tries again.
    std::lock_guard lock(attributesLock_);
    if (archivedAttributes_) return archivedAttributes_;
    // Items of a kind mostly hold the same few attributes (a movie's empty range): a small archive
    // this thread made last is taken again for attributes the same in every bit.
    struct Last {
        Value attributes;
        Value::Data data;
    };
    // One entry per thread, shared by the items that thread archives, so it needs no lock of its
    // own.
    thread_local std::optional<Last> last;
    // Bounds what each thread holds on to. An archive of 1024 bytes is kept; one of 1025 is not,
    // and the earlier entry stays.
    constexpr size_t kKeptArchiveBytes = 1024;
    const Value attributes(attributes_);
    if (last && sameToArchive(last->attributes, attributes)) {
        archivedAttributes_ = last->data;
    } else {
        archivedAttributes_ = keyedarchive::archive(attributes);
        if (archivedAttributes_ && archivedAttributes_->size() <= kKeptArchiveBytes)
            last = Last{attributes, *archivedAttributes_};
    }
    return archivedAttributes_;
}

// ----- icons -----

Value::Data KXFile::copyLockRetainedIcon() const {
    if (isDeleted()) return {};
    std::lock_guard lock(iconLock_);
    return icon_;
}

void KXFile::setIcon(const Value::Data& icon) {
    if (isDeleted()) return;
    // Declared before the lock so that it is destroyed after it: the old icon's bytes are freed
    // once the lock is released.
    Value::Data old;
    std::lock_guard lock(iconLock_);
    old.swap(icon_);
    icon_ = icon;
    // Tells menuIcon that its scaled image is stale. Each change of icon_ has to raise this
    // number, or the menu would go on showing the old image.
    ++iconGeneration_;
}

Ref<ui::Image> KXFile::menuIcon() const {
    if (isDeleted()) return nullptr;
    Value::Data icon;
    uint64_t generation = 0;
    {
        std::lock_guard lock(iconLock_);
        // A null image is a kept result as well, so an item without a usable icon is not decoded
        // on each call.
        if (menuIconGeneration_ == iconGeneration_) return menuIcon_;
        icon = icon_;
        generation = iconGeneration_;
    }
    // Decoded outside the lock; kept unless the icon changed meanwhile.
    Ref<ui::Image> made;
    if (!icon.empty())
        if (Ref<ui::Image> decoded = ui::Image::imageWithData(icon)) made = decoded->scaledTo(14, 14);
    std::lock_guard lock(iconLock_);
    // If the copy was taken at generation 3 and setIcon has since made it 4, the image is returned
    // this once but not kept, and the next call decodes the new icon.
    if (generation == iconGeneration_) {
        menuIcon_ = made;
        menuIconGeneration_ = generation;
    }
    return made;
}

bool KXFile::loadCachedThumbnailIfAvailable() {
    if (isDeleted()) return false;
    // From here on unload leaves the icon in place, even when the item already had one.
    releaseIconOnUnload_.store(false);
    {
        std::lock_guard lock(iconLock_);
        if (!icon_.empty()) return true;
    }
    // Looked up without the icon lock, so other readers of the icon are not held up by the
    // thumbnail cache.
    Value::Data thumb = KXThumbnailCache::globalCache()->cachedThumbForPath(filePath());
    std::lock_guard lock(iconLock_);
    icon_ = thumb;
    ++iconGeneration_;
    return !icon_.empty();
}

// Returns the copy taken before iconWanted ran, so callers must cope with empty data on a first
// call.
Value::Data KXFile::iconForDisplay() {
    Value::Data icon = copyLockRetainedIcon();
    if (icon.empty() && !isDeleted()) iconWanted();
    return icon;
}

// ----- snapshot -----

Value KXFile::createSnapshot() {
    Value snap = createSnapshotWithoutContents();
    // Items on disk, and folders whose contents were never set, write no "contents" key, and
    // restoring then leaves the present children alone. A known but empty folder writes an empty
    // array, which does clear them.
    if (isDirectory() && !isDiskBased() && shouldStoreContentsInSnapshot() && hasContents_) {
        Value::Array children;
        for (auto& c : contents()) {
            Value cs = c->createSnapshot();
            if (!cs.isNull()) children.push_back(std::move(cs));
        }
        snap.set("contents", Value(std::move(children)));
    }
    return snap;
}

// Empty names, paths and descriptions are left out rather than stored empty. restoreSnapshot tests
// for these keys and keeps the current value where one is missing.
Value KXFile::createSnapshotWithoutContents() {
    Value snap = Value::dictionary();
    snap.set("uniqueID", Value(uniqueFileID()));
    std::string path = filePath();
    if (!path.empty()) snap.set("path", path);
    auto lpaths = localizedPaths();
    if (!lpaths.empty()) {
        Value::Array a;
        for (auto& p : lpaths) a.emplace_back(p);
        snap.set("lPaths", Value(std::move(a)));
    }
    std::string n = fileName();
    if (!n.empty()) snap.set("name", n);
    if (Value hint = relinkHint(); !hint.isNull()) {
        const auto kept = archivedRelinkHint_.get();
        // Compared bit by bit, since == would accept a changed value such as -0 for 0 and store
        // outdated bytes.
        if (kept && sameToArchive(kept->first, hint)) {
            snap.set("relinkHint", Value(kept->second));
        } else if (auto data = keyedarchive::archive(hint)) {
            snap.set("relinkHint", Value(*data));
            // The hint and its bytes are published together as one immutable pair, so no reader
            // can see a new hint with old bytes.
            archivedRelinkHint_.set(
                std::make_shared<const std::pair<Value, Value::Data>>(std::move(hint), std::move(*data)));
        }
    }
    snap.set("type", Value(int(type())));
    snap.set("lock", Value(isLocked()));
    snap.set("rvt", Value(revertOnEject()));
    std::string d = fileDescription();
    if (!d.empty()) snap.set("description", d);
    if (auto data = archivedAttributes()) snap.set("attribs", Value(std::move(*data)));
    return snap;
}

void KXFile::loadSnapshot(const Value& snap) { restoreSnapshot(snap, true); }

// takeName false keeps the present name. An item on disk keeps its name either way, as it comes
// from the file.
void KXFile::restoreSnapshot(const Value& snap, bool takeName) {
    if (isDeleted() || deletedByForce() || !snap.isDictionary()) return;
    if (takeName && snap.has("name") && !isDiskBased()) setFileName(snap["name"].toString());
    if (snap.has("uniqueID")) {
        uniqueFileID_.store(snap["uniqueID"].toInt());
        // Raises the shared counter past the restored ID, so that no later item is given the same
        // one.
        loadedFileWithUniqueID(uniqueFileID());
    }
    if (snap.has("lock")) setIsLocked(snap["lock"].toBool());
    // Unlike "lock", a missing "rvt" is not skipped: it turns revertOnEject off.
    setRevertOnEject(snap["rvt"].toBool(false));
    if (snap.has("sizeMode")) setSizingMode(snap["sizeMode"].toInt());
    // Without size keys the item becomes 4 by 3, not the user's default size from generalInit.
    setSize(gfx::Size{snap["sizeWidth"].toDouble(4.0), snap["sizeHeight"].toDouble(3.0)});
    if (snap.has("description") && !isReadOnly()) setFileDescription(snap["description"].toString());
    if (snap.has("attribs")) {
        // Only property-list values come back out of the archive.
        const Value& stored = snap["attribs"];
        bool foreign = false;
        auto attribs = decodeStored(stored, foreign);
        // An archive that cannot be decoded, or holds no dictionary, leaves the present attributes
        // untouched.
        if (attribs && attribs->isDictionary()) {
            std::lock_guard lock(attributesLock_);
            attributes_ = attribs->asDictionary();
            // An archive that holds just these attributes is taken as it is by the next snapshot.
            if (stored.isData() && !foreign)
                archivedAttributes_ = stored.asData();
            else
                archivedAttributes_.reset();
        }
    }
    if (snap.has("relinkHint")) {
        const Value& stored = snap["relinkHint"];
        bool foreign = false;
        auto hint = decodeStored(stored, foreign);
        // Here a failed decode does clear the hint, whereas the attributes above survive one.
        setRelinkHint(hint ? *hint : Value());
        // As with the attributes: an archive of just this hint is what the next snapshot stores.
        if (hint && !hint->isNull() && stored.isData() && !foreign)
            archivedRelinkHint_.set(std::make_shared<const std::pair<Value, Value::Data>>(*hint, stored.asData()));
    }
    if (snap.has("icon") && snap["icon"].isData()) setIcon(snap["icon"].asData());
    if (isDirectory() && !isReadOnly()) {
        // Set even when the snapshot has no "contents" key, so the folder's later snapshots write
        // its list, be it empty.
        hasContents_ = true;
        if (snap.has("contents")) {
            // Holds the former children until the end of this block, so they are let go outside
            // the contents lock and after the new ones are in place.
            std::vector<Ref<KXFile>> old;
            {
                std::lock_guard lock(contentsLock_);
                old.swap(contents_);
            }
            const Value::Array& children = snap["contents"].asArray();
            // Not const: each child's restore takes its decoded fields out. A folder on disk restores
            // copies of its children (each at a path of its own), which decode as they are restored.
            DecodedAhead ahead = isDiskBased() ? DecodedAhead() : decodeAhead(children);
            struct Scope {
                // The table of an outer folder being restored on this thread. The destructor puts
                // it back, on an exception too, so nested folders each use their own. scope is
                // declared after ahead and so ends before the table it points to.
                DecodedAhead* outer;
                ~Scope() { decodedAhead = outer; }
            } scope{std::exchange(decodedAhead, &ahead)};
            for (const auto& child : children) {
                if (!child.isDictionary()) continue;
                // A folder on disk places each child at a path of its own; other kinds restore the
                // stored snapshot as it is.
                Value placed;
                const bool onDisk = isDiskBased();
                if (onDisk) {
                    std::string childName = child["name"].toString();
                    // A child's name becomes one path component, nothing else.
                    if (!kxpath::isSingleComponent(childName)) {
                        KXLog("\t\terr: refused child name \"%s\" in %s", childName.c_str(), filePath().c_str());
                        continue;
                    }
                    placed = child;
                    // The name is made unique among the children restored so far: two stored
                    // children both called "a" become "a" and "a 2". placed is a copy, so its
                    // fields have other addresses and are not found in any table.
                    placed.set("path", kxpath::appending(filePath(), nextUniqueNameWithBaseString(childName)));
                }
                const Value& stored = onDisk ? placed : child;
                // A purge may take the registered item between the lookup and the delegate
                // being added: then the item now at its path is taken.
                for (int attempt = 0; attempt < 3; ++attempt) {
                    Ref<KXFile> f = KXFileManager::fileForSnapshot(stored);
                    if (!f) break;
                    f->setParent(selfRef<KXFile>());
                    // Becoming a delegate comes before loading and listing the child: it fails for
                    // an item already deleted or claimed, which must not enter the contents.
                    if (f->addDelegate(selfRef<Object>())) {
                        f->loadSnapshot(stored);
                        std::lock_guard lock(contentsLock_);
                        contents_.push_back(f);
                        break;
                    }
                    // The manager still holds the same refused item at this path, so another
                    // attempt would only meet it again. The child is left out.
                    if (KXFileManager::defaultManager()->registeredFileAtPath(f->filePath()) == f) break;
                }
            }
            // One change for the whole contents: a page of thousands of clips is not told each.
            notifyDelegatesFileDidChange();
        }
    }
}

// ----- delegates -----

std::vector<Ref<KXFileDelegateProtocol>> KXFile::delegatesCopy(std::vector<Ref<Object>>* owners) const {
    // Strong references are made under the lock and used after it, so a delegate cannot vanish
    // during a callback and may add or remove delegates from inside one.
    std::vector<Ref<KXFileDelegateProtocol>> out;
    std::lock_guard lock(delegatesLock_);
    for (const auto& w : delegates_) {
        Ref<Object> o = w.lock();
        auto* d = o ? dynamic_cast<KXFileDelegateProtocol*>(o.get()) : nullptr;
        if (!d) continue;
        out.emplace_back(o, d);  // aliasing: shares ownership of the object
        if (owners) owners->push_back(o);
    }
    return out;
}

namespace {
// A weak entry and a reference share one owner (the test needs no lock of the entry).
bool sameOwner(const WeakRef<Object>& w, const Ref<Object>& r) { return !w.owner_before(r) && !r.owner_before(w); }
}  // namespace

// True means the delegate is in the list, whether new or there before. False means it is unfit or
// the item is deleted or claimed, and the caller must not go on using the item as its own.
bool KXFile::addDelegate(const Ref<Object>& delegate, bool update) {
    if (isDeleted() || !delegate || delegate.get() == static_cast<Object*>(this)) return false;
    if (!dynamic_cast<KXFileDelegateProtocol*>(delegate.get())) return false;
    bool added = false;
    // The delegates looked at are released after the lock: one whose other owners let go
    // meanwhile is torn down by its last reference, and its teardown may use this item.
    std::vector<Ref<Object>> looked;
    {
        std::lock_guard lock(delegatesLock_);
        // Checked under the same lock in which claimIfUnused sets it, so an item is either claimed
        // or gets a delegate, never both.
        if (claimed_) return false;
        // Only an entry of the same owner can be this delegate: the others are not locked.
        const bool known = std::any_of(delegates_.begin(), delegates_.end(), [&](const WeakRef<Object>& w) {
            if (!sameOwner(w, delegate)) return false;
            looked.push_back(w.lock());
            return looked.back() == delegate;
        });
        if (!known) {
            delegates_.push_back(delegate);
            added = true;
        }
    }
    // Done after the lock is released, because updateStatus copies the delegates under that same
    // lock.
    if (added && update) updateStatus();
    return true;
}

// A null delegate only purges the entries of freed delegates (an operation that goes away).
void KXFile::removeDelegate(const Ref<Object>& delegate, bool update) {
    if (isDeleted()) return;
    std::vector<Ref<Object>> looked;  // released after the lock, as in addDelegate
    {
        std::lock_guard lock(delegatesLock_);
        std::erase_if(delegates_, [&](const WeakRef<Object>& w) {
            // Every call also purges the entries of delegates that have been freed, whichever one
            // it was asked to remove.
            if (w.expired()) return true;
            if (!delegate || !sameOwner(w, delegate)) return false;
            Ref<Object> o = w.lock();
            const bool drop = !o || o == delegate;
            looked.push_back(std::move(o));
            return drop;
        });
    }
    // With one need fewer the item may now be due for unloading or for dropping its cache.
    if (update) updateStatus();
}

std::vector<Ref<Object>> KXFile::delegateObjects() const {
    std::vector<Ref<Object>> owners;
    delegatesCopy(&owners);
    return owners;
}

size_t KXFile::delegateCount() const {
    std::lock_guard lock(delegatesLock_);
    return size_t(std::count_if(delegates_.begin(), delegates_.end(), [](auto& w) { return !w.expired(); }));
}

// The test and the mark share one lock, so no delegate can slip in between. Once this has returned
// true, addDelegate refuses newcomers.
bool KXFile::claimIfUnused() {
    std::lock_guard lock(delegatesLock_);
    if (std::any_of(delegates_.begin(), delegates_.end(), [](auto& w) { return !w.expired(); })) return false;
    claimed_ = true;
    return true;
}

std::vector<std::string> KXFile::delegateDisplayNames() {
    std::vector<std::string> out;
    if (isDeleted()) return out;
    auto self = selfRef<KXFile>();
    for (auto& d : delegatesCopy()) {
        std::string n = d->fileDelegateDisplayName(self);
        if (!n.empty()) out.push_back(n);
    }
    return out;
}

namespace {
// Delegates are held weakly and are often views: when a loader thread's copy is the last
// reference to one (its owner let go during the notice), it is let go on the main thread.
void letGoOnTheMainThread(std::vector<Ref<KXFileDelegateProtocol>> held) {
    // On the main thread nothing needs moving: the vector ends there with this call.
    if (held.empty() || dispatch::isMainThread()) return;
    dispatch::async(dispatch::main(), [held = std::move(held)]() mutable { held.clear(); });
}
}  // namespace

// A file is in use when some delegate gives it a display name; having delegates is not enough. A
// folder is in use only through its children, and its own delegates are not asked.
bool KXFile::inUse() {
    if (isDeleted()) return false;
    if (!isDirectory()) {
        auto self = selfRef<KXFile>();
        for (auto& d : delegatesCopy())
            if (!d->fileDelegateDisplayName(self).empty()) return true;
        return false;
    }
    for (auto& c : contents())
        if (c->inUse()) return true;
    return false;
}

void KXFile::notifyDelegatesFileDidChange() {
    if (isDeleted() || deletedByForce()) return;
    auto self = selfRef<KXFile>();
    std::vector<Ref<KXFileDelegateProtocol>> delegates = delegatesCopy();
    for (auto& d : delegates) d->fileDidChange(self);
    letGoOnTheMainThread(std::move(delegates));
}

void KXFile::notifyDelegatesFileWasLoaded() {
    if (isDeleted() || deletedByForce()) return;
    auto self = selfRef<KXFile>();
    std::vector<Ref<KXFileDelegateProtocol>> delegates = delegatesCopy();
    for (auto& d : delegates) d->fileDidLoad(self);
    letGoOnTheMainThread(std::move(delegates));
}

void KXFile::notifyDelegatesFileWillBeDeleted() {
    if (isDeleted() || deletedByForce()) return;
    // Set before the callbacks, so a nested call returns at once and updateStatus leaves the item
    // alone from here on. The other notices check the same flag.
    deletedByForce_.store(true);
    auto self = selfRef<KXFile>();
    if (inspected()) uninspectThisObject(self);
    for (auto& d : delegatesCopy()) d->fileWillBeDeleted(self);
}

// ----- load state -----

void KXFile::updateStatus() {
    using namespace kxfilestatus;
    if (isDeleted() || deletedByForce()) return;
    if (isEmptyFile()) {
        status_.store(NotLoaded);
        return;
    }
    // The status on entry. The disk check may change the stored one, which is why the branches
    // below read S in some places and status() in others.
    const int64_t S = status();
    Ref<KXFileManager> manager = KXFileManager::defaultManager();
    auto self = selfRef<KXFile>();
    if (isDiskBased()) {
        if (!fileExists(filePath())) {
            status_.store(Missing);
            // A missing file ends its watch here; threadedLoadMethod starts one again at the next
            // load.
            manager->stopWatchingFile(self);
        } else if (S == Missing) {
            // The file is back. S still says Missing, so a delegate that wants it loaded reaches
            // the last load branch and the item is queued.
            status_.store(NotLoaded);
            if (!metaData()) metaData_.set(KXMetadataItem::createWithPath(filePath()));
        }
    }
    if (status() == Missing || performingSynchronousLoad_.load()) return;

    // The delegates are asked on a copy of the list, outside its lock, so one may add or
    // remove delegates from statusForFile.
    bool loadWanted = false, cacheWanted = false;
    for (auto& d : delegatesCopy()) {
        int64_t answer = d->statusForFile(self);
        if (answer == Loaded || answer == LoadedAndCached) loadWanted = true;
        if (answer == LoadedAndCached) {
            cacheWanted = true;
            // Nothing outranks a wish for the cache, so the remaining delegates need not be asked.
            break;
        }
    }
    auto queueForLoading = [&] {
        // Taken off the unloading queue first, so the item does not wait in both and get unloaded
        // after its load.
        manager->removeFileFromUnloadingQueue(self);
        manager->addFileToLoadingQueue(self);
    };
    auto queueForUnloading = [&] { manager->addFileToUnloadingQueue(self); };

    // A load under way settles the needs itself when it ends (loadIfNeeded); marking the item
    // waiting now could overwrite the end of that load with no operation left to run it.
    const bool loading = S == Loading || S == LoadingAndCaching;
    if (cacheWanted) {
        if (S == WaitingToCache || S == LoadedAndCached || loading) return;
        // A loaded item only needs its cache; one that is NotLoaded needs both steps. loadIfNeeded
        // reads from this status which of them to run.
        status_.store(S == Loaded ? WaitingToCache : WaitingToLoadAndCache);
        queueForLoading();
    } else if (loadWanted) {
        if (S == WaitingToUnload || S == WaitingToLoad || S == Loaded || loading) return;
        // Still loaded and merely queued for a cache no longer wanted, so it goes back to Loaded
        // and leaves the queue.
        if (S == WaitingToCache) {
            status_.store(Loaded);
            manager->removeFileFromLoadingQueue(self);
        } else if (S == LoadedAndCached) {
            status_.store(WaitingToDropCache);
            queueForUnloading();
        } else {
            status_.store(WaitingToLoad);
            queueForLoading();
        }
    } else {
        int64_t N = status();
        if (N == WaitingToLoad) {
            // The load has not begun, so taking the item off the queue is enough; one under way
            // has to be cancelled instead.
            status_.store(NotLoaded);
            manager->removeFileFromLoadingQueue(self);
        } else if (N == Loading || N == LoadingAndCaching) {
            cancelLoad();
        } else if (S == WaitingToUnload || S == WaitingToDropCache) {
        } else if (N == LoadedAndCached) {
            // The cache goes first: clearCacheIfNeeded ends at Loaded, from where a later
            // updateStatus can queue the unload.
            status_.store(WaitingToDropCache);
            queueForUnloading();
        } else if (N == Loaded) {
            status_.store(WaitingToUnload);
            queueForUnloading();
        }
    }
}

// Answers whether the item ended up loaded. whileLoaded runs with fileLock_ held, before
// updateStatus can queue an unload, so it must not call anything that takes that lock, such as
// contentsMenu.
bool KXFile::loadIfNeeded(const std::function<void()>& whileLoaded) {
    using namespace kxfilestatus;
    if (isDeleted()) return false;
    int64_t S = status();
    if (S == Missing) return false;
    if (S == Loaded || S == LoadedAndCached) return true;
    // A load already marked as under way makes this call give up and mark the item NotLoaded.
    // Callers that need the result wait on the lock, as useLoadedContents does.
    if (S == Loading || S == LoadingAndCaching) {
        status_.store(NotLoaded);
        return false;
    }
    // An item waiting only for its cache is already loaded and skips the load.
    // WaitingToLoadAndCache does both steps, and NotLoaded only the load.
    bool load = S != WaitingToCache;
    bool cache = S == WaitingToCache || S == WaitingToLoadAndCache;
    if (performingSynchronousLoad_.load()) {
        status_.store(NotLoaded);
        return false;
    }
    int64_t next;
    {
        std::lock_guard lock(fileLock_);
        status_.store(cache ? LoadingAndCaching : Loading);
        if (!isDirectory())
            NotificationCenter::defaultCenter().post("KXFileManagerLoadingQueueChanged", selfRef<Object>());
        next = Loaded;
        if (load) {
            threadedLoadMethod();
            // threadedLoadMethod returns nothing; it reports failure by leaving the status at
            // Missing.
            if (status() == Missing) next = Missing;
        }
        // A cache that cannot be made is no failure: the item still counts as Loaded.
        if (cache && next != Missing) next = threadedCacheMethod() ? LoadedAndCached : Loaded;
        contentsMenuNeedsRefresh_.store(true);
        status_.store(next);
        if (whileLoaded && (next == Loaded || next == LoadedAndCached)) whileLoaded();
    }
    // The needs may have changed while loading (a delegate left): settle them now.
    if (next == Loaded || next == LoadedAndCached) updateStatus();
    // Judged by the result of this load, not by status(), which updateStatus may already have
    // moved on to a waiting state.
    return next == Loaded || next == LoadedAndCached;
}

bool KXFile::useLoadedContents(const std::function<void(const std::vector<Ref<KXFile>>&)>& use) {
    using namespace kxfilestatus;
    // The load settles the needs and may queue an unload that would run before the caller
    // is done. An unload takes the lock for writing and ends NotLoaded.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Set only when use has really run. If the status fell back before the lock was taken, it
        // stays false and another attempt follows, three in all.
        bool used = false;
        auto run = [&] {
            // Called with fileLock_ held, shared or exclusive according to the way here, so use
            // must not take that lock itself.
            use(contents());
            used = true;
        };
        const int64_t s = status();
        if (s == Loaded || s == LoadedAndCached || s == Loading || s == LoadingAndCaching) {
            // A load under way on another thread holds the lock for writing: the read waits
            // for it and uses its result (loadIfNeeded would give the item up as unloaded).
            std::shared_lock lock(fileLock_);
            if (const int64_t now = status();
                now != NotLoaded && now != Missing && now != Loading && now != LoadingAndCaching)
                run();
        } else if (!loadIfNeeded(run)) {
            // Missing or gone for good; otherwise another thread's load began between the two
            // reads of the status: the next attempt reads after it.
            if (isDeleted() || status() == Missing) return false;
            continue;
        }
        if (used) return true;
    }
    return false;
}

// For a plain item loading only starts the watch on its file. Both callers hold fileLock_.
void KXFile::threadedLoadMethod() {
    if (isDiskBased() && metaData()) KXFileManager::defaultManager()->watchFile(selfRef<KXFile>());
}

void KXFile::clearCache() { status_.store(kxfilestatus::Loaded); }

void KXFile::clearCacheIfNeeded() {
    if (isDeleted()) return;
    int64_t s = status();
    // Asked again because the item may have been wanted once more since it was queued; its cache
    // then stays.
    if (s != kxfilestatus::WaitingToUnload && s != kxfilestatus::WaitingToDropCache) return;
    std::lock_guard lock(fileLock_);
    clearCache();
    status_.store(kxfilestatus::Loaded);
}

void KXFile::unload() {
    // After a synchronous load the item is to stay in memory, so unloading does nothing.
    if (performingSynchronousLoad_.load()) return;
    // While the last reference is being released no new one can be made. The watch is then ended
    // by path, without handing the item to the manager.
    if (auto self = std::dynamic_pointer_cast<KXFile>(weak_from_this().lock())) {
        auto manager = KXFileManager::defaultManager();
        manager->removeFileFromLoadingQueue(self);
        manager->stopWatchingFile(self);
    } else if (isDiskBased()) {
        KXFileManager::stopWatchingPathIfManagerExists(filePath(), isDirectory());
    }
    clearCache();
    if (releaseIconOnUnload()) {
        std::lock_guard lock(iconLock_);
        icon_.clear();
        ++iconGeneration_;
    }
    // Must come last, since clearCache above stores Loaded.
    status_.store(kxfilestatus::NotLoaded);
}

bool KXFile::doSynchronousLoad() {
    if (isDeleted() || deletedByForce()) return false;
    std::lock_guard lock(fileLock_);
    // The flag remains set on return: unload then does nothing, and updateStatus stops before it
    // asks the delegates.
    performingSynchronousLoad_.store(true);
    threadedLoadMethod();
    contentsMenuNeedsRefresh_.store(true);
    if (status() != kxfilestatus::Missing) status_.store(kxfilestatus::Loaded);
    // True says the load was run, not that it succeeded; a missing file is told by the status.
    return true;
}

void KXFile::fileChanged(const std::string& path, uint32_t flags) {
    (void)path;
    if (isDeleted() || deletedByForce() || !isDiskBased()) return;
    // One event may carry several changes: the strongest wins (deleted, renamed, written).
    if (flags & kxfilechange::Deleted) {
        // Missing is set first, so refresh has updateStatus look at the disk at once. A file that
        // was replaced rather than removed then comes back as NotLoaded.
        status_.store(kxfilestatus::Missing);
        KXFileManager::defaultManager()->stopWatchingFile(selfRef<KXFile>());
        refresh();
        notifyDelegatesFileDidChange();
    } else if (flags & kxfilechange::Renamed) {
        refresh();
        notifyDelegatesFileDidChange();
    } else if (flags & kxfilechange::Written) {
        notifyDelegatesFileDidChange();
    }
}

void KXFile::refresh() {
    if (isDeleted() || deletedByForce()) return;
    if (isDirectory()) contentsMenuNeedsRefresh_.store(true);
    Ref<KXMetadataItem> md = metaData();
    if (!md) {
        // Without metadata there is no new path or name to read, so only the status is settled.
        status_.store(isDiskBased() ? kxfilestatus::Missing : kxfilestatus::Changed);
        updateStatus();
        return;
    }
    if (status() == kxfilestatus::Missing)
        updateStatus();
    else
        status_.store(kxfilestatus::Changed);
    std::string mdPath = md->valueForAttribute("kMDItemPath").toString();
    std::string path = filePath();
    bool moved = !path.empty() && !mdPath.empty() && path != mdPath;
    // The new name keeps the form the item was named in (with or without the extension).
    const bool withExtension = nameShowsExtension(fileName(), path);
    // For a rename from "clip.mov" to "shot.mov", an item named "clip" becomes "shot" and one
    // named "clip.mov" becomes "shot.mov". The form is judged before setFilePath, while the name
    // and path still belong together.
    auto inForm = [withExtension](const std::string& name) {
        return withExtension ? name : kxpath::deletingExtension(name);
    };
    if (moved) setFilePath(mdPath);
    std::string n = inForm(md->valueForAttribute("kMDItemFSName").toString());
    if (n.empty() && !mdPath.empty()) n = inForm(kxpath::lastComponent(mdPath));
    if (!n.empty()) setFileName(n);
    if (fileName().empty()) setFileName(inForm(md->displayName()));
    if (moved) fileType_.set(kxpath::extension(mdPath));
    // An item left at Changed is queued to load again here if a delegate still wants it; otherwise
    // it stays Changed until one asks.
    updateStatus();
    // The parent is looked up after the new path is set. The test against this stops the root, its
    // own parent, from refreshing itself without end.
    if (moved)
        if (auto p = parent(); p && p.get() != this) p->refresh();
}

// ----- contents -----

std::vector<Ref<KXFile>> KXFile::releaseContents() {
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard lock(contentsLock_);
        old.swap(contents_);
    }
    auto self = weak_from_this().lock();  // null from the deleter: the entries then just expire
    for (auto& f : old) f->removeDelegate(self);
    return old;
}

// A copy with strong references: callers can walk it without the lock while the folder changes.
std::vector<Ref<KXFile>> KXFile::contents() const {
    std::lock_guard lock(contentsLock_);
    return contents_;
}

namespace {
using Seen = std::unordered_set<const KXFile*>;

// Depth first, with the starting item tested before its children. seen records the folders
// entered, so a folder reachable by two ways, or from within itself, is searched once.
Ref<KXFile> findInTree(const Ref<KXFile>& f, const std::function<bool(const KXFile&)>& match, Seen& seen) {
    if (match(*f)) return f;
    if (!f->isDirectory() || !seen.insert(f.get()).second) return nullptr;
    for (const auto& c : f->contents())
        if (Ref<KXFile> hit = findInTree(c, match, seen)) return hit;
    return nullptr;
}

// Gathers files only, never folders, in the order of the tree. A child that is also the folder's
// parent is skipped, so the walk does not climb back up.
void collectLeaves(const Ref<KXFile>& dir, bool includeEmptyFiles, Seen& seen, std::vector<Ref<KXFile>>& out) {
    if (!seen.insert(dir.get()).second) return;
    Ref<KXFile> parent = dir->parent();  // the disk root is its own parent
    for (const auto& c : dir->contents()) {
        if (c == parent) continue;
        if (c->isDirectory())
            collectLeaves(c, includeEmptyFiles, seen, out);
        else if (includeEmptyFiles || !c->isEmptyFile())
            out.push_back(c);
    }
}

Ref<KXFile> findParent(const Ref<KXFile>& dir, const Ref<KXFile>& file, Seen& seen) {
    if (!seen.insert(dir.get()).second) return nullptr;
    for (const auto& c : dir->contents()) {
        if (c == file) return dir;
        // From a folder off the disk the search does not go down into folders on disk. A file on
        // disk that such a folder lists directly is still found.
        if (c->isDirectory() && (dir->isDiskBased() || !c->isDiskBased()))
            if (Ref<KXFile> p = findParent(c, file, seen)) return p;
    }
    return nullptr;
}
}  // namespace

Ref<KXFile> KXFile::fileAtIndex(size_t index) const {
    std::vector<Ref<KXFile>> c = contents();
    return index < c.size() ? c[index] : nullptr;
}

// Indexes past the end are skipped, so the result can be shorter than the list asked for and its
// positions need not match.
std::vector<Ref<KXFile>> KXFile::filesAtIndexes(const std::vector<size_t>& indexes) const {
    std::vector<Ref<KXFile>> c = contents(), out;
    for (size_t i : indexes)
        if (i < c.size()) out.push_back(c[i]);
    return out;
}

Ref<KXFile> KXFile::fileForUniqueID(int64_t uid) {
    if (isDeleted()) return nullptr;
    Seen seen;
    return findInTree(
        selfRef<KXFile>(), [uid](const KXFile& f) { return f.uniqueFileID() == uid; }, seen);
}

Ref<KXFile> KXFile::fileForName(const std::string& name) {
    // An item without a name of its own answers null at once, before any child is looked at.
    if (isDeleted() || fileName().empty()) return nullptr;
    Seen seen;
    return findInTree(
        selfRef<KXFile>(), [&name](const KXFile& f) { return f.fileName() == name; }, seen);
}

// A null predicate lets all direct children through.
std::vector<Ref<KXFile>> KXFile::filteredContentsUsingPredicate(
    const std::shared_ptr<mdpredicate::Predicate>& predicate) const {
    if (isDeleted()) return {};
    std::vector<Ref<KXFile>> out = contents();
    if (predicate)
        std::erase_if(out, [&](const Ref<KXFile>& f) { return !predicate->evaluate(f->predicateAttributes()); });
    return out;
}

std::vector<Ref<KXFile>> KXFile::recursiveFilteredContentsUsingPredicate(
    const std::shared_ptr<mdpredicate::Predicate>& predicate, bool includeEmptyFiles) {
    std::vector<Ref<KXFile>> out;
    if (isDeleted()) return out;
    Seen seen;
    // A null predicate keeps all the leaves collected here; otherwise the filter runs afterwards,
    // on files from the whole tree.
    collectLeaves(selfRef<KXFile>(), includeEmptyFiles, seen, out);
    if (predicate)
        std::erase_if(out, [&](const Ref<KXFile>& f) { return !predicate->evaluate(f->predicateAttributes()); });
    return out;
}

std::vector<Ref<KXFile>> KXFile::inspectedContents() const {
    std::vector<Ref<KXFile>> out = contents();
    std::erase_if(out, [](const Ref<KXFile>& f) { return !f->inspected(); });
    return out;
}

Ref<KXFile> KXFile::parentOfFile(const Ref<KXFile>& file) {
    if (!file || isDeleted()) return nullptr;
    Seen seen;
    return findParent(selfRef<KXFile>(), file, seen);
}

// No delegate is told here, unlike in trimAllEmptyFiles, so the caller has to announce the new
// order.
void KXFile::reverseOrder() {
    if (isDeleted() || isReadOnly()) return;
    std::lock_guard lock(contentsLock_);
    std::reverse(contents_.begin(), contents_.end());
}

void KXFile::trimAllEmptyFiles() {
    if (isDeleted() || !isDirectory()) return;
    {
        std::lock_guard lock(contentsLock_);
        std::erase_if(contents_, [](const Ref<KXFile>& f) { return f->isEmptyFile(); });
    }
    notifyDelegatesFileDidChange();
}

// Removes only the run of empty items at the end; those between filled items stay. Delegates are
// not told.
void KXFile::trimExcessEmptyFiles() {
    if (isDeleted() || !isDirectory()) return;
    std::lock_guard lock(contentsLock_);
    while (!contents_.empty() && contents_.back()->isEmptyFile()) contents_.pop_back();
}

void KXFile::trimExcessEmptyFilesAtIndex(size_t index) {
    if (isDeleted() || !isDirectory()) return;
    {
        std::lock_guard lock(contentsLock_);
        if (index >= contents_.size() || !contents_[index]->isEmptyFile()) return;
        // Finds the whole run of empty items around index. For [A, empty, empty, B] and index 2,
        // start becomes 1 where the run follows A, end becomes 2, B ends the loop, and [A, B]
        // remains. A run at the head of the list keeps start at 0.
        size_t start = 0, end = index;
        bool previousFilled = false;
        for (size_t i = 0; i < contents_.size(); ++i) {
            bool empty = contents_[i]->isEmptyFile();
            if (i >= index && !empty) break;
            if (empty && previousFilled) start = i;
            if (i >= index) end = i;
            previousFilled = !empty;
        }
        // end is the last item to go, while erase wants the place after it, hence the extra 1.
        contents_.erase(contents_.begin() + long(start), contents_.begin() + long(end) + 1);
    }
    notifyDelegatesFileDidChange();
}

namespace {
// The file's own attributes, which stand over its metadata's of the same names.
constexpr const char* kOwnPredicateAttributes[] = {"fileName", "filePath", "type", "kind", "status", "fileDescription"};
constexpr const char* kDisplayNameAttribute = "kMDItemDisplayName";

// Expects a name from the list above; anything not tested by name is answered with the
// description.
Value ownPredicateAttribute(const KXFile& f, const std::string& name) {
    if (name == "fileName") return f.fileName();
    if (name == "filePath") return f.filePath();
    if (name == "type") return Value(f.type());
    if (name == "kind") return f.kind();
    if (name == "status") return Value(f.status());
    return f.fileDescription();
}
}  // namespace

Value::Dictionary KXFile::predicateAttributes() const {
    Value::Dictionary a;
    if (auto md = metaData()) a = md->attributeDictionary();
    // Written after the metadata, so the item's own values replace entries of the same name.
    for (const char* name : kOwnPredicateAttributes) a[name] = ownPredicateAttribute(*this, name);
    if (!a.count(kDisplayNameAttribute)) a[kDisplayNameAttribute] = fileName();
    return a;
}

// Gives the same values as predicateAttributes, but only for the names asked, without copying all
// the metadata. "*" asks for everything. A name found nowhere is left out rather than set to null.
Value::Dictionary predicateAttributesNamed(const KXFile& file, const std::vector<std::string>& names) {
    if (std::find(names.begin(), names.end(), "*") != names.end()) return file.predicateAttributes();
    const Ref<KXMetadataItem> md = file.metaData();
    Value::Dictionary a;
    for (const std::string& name : names) {
        if (std::find(std::begin(kOwnPredicateAttributes), std::end(kOwnPredicateAttributes), name) !=
            std::end(kOwnPredicateAttributes)) {
            a[name] = ownPredicateAttribute(file, name);
            continue;
        }
        if (md) {
            const Value::Dictionary& its = md->attributeDictionary();
            if (auto it = its.find(name); it != its.end()) {
                a[name] = it->second;
                continue;
            }
        }
        if (name == kDisplayNameAttribute) a[name] = file.fileName();
    }
    return a;
}

Ref<KXMenuRep> KXFile::contentsMenu() {
    if (isDeleted() || !isDirectory()) return nullptr;
    // Waits for a load under way, so the menu is built from finished contents. Code that already
    // holds fileLock_ must not call this.
    std::lock_guard lock(fileLock_);
    if (contentsMenuNeedsRefresh() || !contentsMenu_.get()) refreshContentsMenu();
    return contentsMenu_.get();
}

void KXFile::refreshContentsMenu() {
    if (isDeleted()) return;
    // Cleared before the children are read, so a change meanwhile marks it stale again.
    contentsMenuNeedsRefresh_.store(false);
    contentsMenu_.set(isDirectory() ? KXFileManager::menuRepForFiles(contents(), 1) : nullptr);
}

// Takes the highest number after the base and adds one: with "Group" and "Group 7" present the
// answer is "Group 8". "Group B" reads as 0 and does not count, so with only that one present
// "Group" itself is free.
std::string KXFile::nextUniqueNameWithBaseString(const std::string& baseIn) const {
    std::string base = baseIn.empty() ? defaultChildBaseName() : baseIn;
    uint64_t maximum = 0;
    for (auto& c : contents()) {
        std::string n = c->fileName();
        if (n.rfind(base, 0) != 0) continue;
        std::string rest = n.substr(base.size());
        long v = std::strtol(rest.c_str(), nullptr, 10);
        // Numbers beyond the int range, such as a long row of digits in a name, count as no number
        // and so do not drive the sequence.
        if (v > INT_MAX || v < INT_MIN) v = 0;
        // A child named exactly like the base takes the first number, so the next is "base 2".
        if (rest.empty()) v = std::max<long>(v, 1);
        if (v > 0 && uint64_t(v) > maximum) maximum = uint64_t(v);
    }
    if (maximum == 0) return base;
    return base + " " + std::to_string(maximum + 1);
}

// ----- teardown -----

void KXFile::prepareToBeDeleted() {
    if (isDeleted()) return;
    // The delegates are told while the item can still be handed out (not from the deleter).
    if (!deletedByForce() && !weak_from_this().expired()) notifyDelegatesFileWillBeDeleted();
    // Set after the delegates were told, because the notice and most methods they might call give
    // up once the item is deleted.
    deleted_.store(true);
    if (inspected())
        if (auto self = std::dynamic_pointer_cast<KXFile>(weak_from_this().lock())) uninspectThisObject(self);
    if (isDiskBased()) KXFileManager::stopWatchingPathIfManagerExists(filePath(), isDirectory());
    // Declared outside the locked section, so children released here are torn down after the
    // contents lock is free.
    std::vector<Ref<KXFile>> children;
    {
        std::lock_guard lock(contentsLock_);
        children.swap(contents_);
    }
    {
        std::lock_guard lock(fileLock_);
        clearCache();
        // Follows clearCache, which stores Loaded.
        status_.store(kxfilestatus::NotLoaded);
        // Taken while fileLock_ is held. Code that needs both has to use this order, or two
        // threads could block each other.
        std::lock_guard il(iconLock_);
        icon_.clear();
        ++iconGeneration_;
        menuIcon_.reset();
    }
    contentsMenu_.set(nullptr);
    Object::prepareToBeDeleted();
}

std::string KXFile::description() const {
    if (isDeleted() && deletedByForce()) return "Deleted file";
    std::string path = filePath();
    std::string n = path.empty() ? std::string() : fileName();
    return "KXFile Name: " + n + ", Path: " + path + ", Type: " + std::to_string(type()) +
           ", ID: " + std::to_string(uniqueFileID());
}

const KXFileClass* KXFile::registeredClass(const std::string& className) {
    return findClass([&](const KXFileClass& k) { return k.className == className; });
}

Ref<KXFile> KXFile::createStubWithPath(const std::string& className, const std::string& path) {
    const KXFileClass* cls = registeredClass(className);
    if (!cls) return nullptr;
    // A plain KXFile that carries the class's kind and type; the class's own maker is not called.
    // Both are set before initWithPath, which registers the item, so others never find it without
    // its type.
    auto f = makeObject<KXFile>();
    f->setKindClass(cls);
    f->setType(cls->type);
    f->initWithPath(path);
    return f;
}
