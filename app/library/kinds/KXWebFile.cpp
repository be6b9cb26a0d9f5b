/*
 * Defines the web page and Flash document kinds and the built-in list of bookmarks. A web item
 * turns its path into either a URL or a parsed web archive while loading; both sit behind
 * urlLock_, and isDiskBased answers from them once they are set. The bookmark manager looks up web
 * items by address and lists them, and a Flash item only needs an icon to finish loading. The
 * helpers at the top decide what counts as an address, what is on disk and how an item is named.
 */
#include "app/library/kinds/KXWebFile.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXPaths.h"
#include "app/library/kinds/KXImageFile.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/metadata/KXMetadataItem.h"

using librarysources::hasExtension;

namespace {

// Never destroyed: loading threads may still ask for kinds while the process exits.
const std::vector<std::string>& kWebExtensions = *new std::vector<std::string>{"webarchive", "html", "webloc"};
const std::vector<std::string>& kWebUTIs = *new std::vector<std::string>{"com.apple.webarchive", "public.html"};
const std::vector<std::string>& kFlashExtensions = *new std::vector<std::string>{"swf", "fla"};
// Matched as substrings of kMDItemKind, ignoring case. The same two names appear in
// mdSearchKindString and in the registration below, so a change has to be made in all three
// places.
const std::vector<std::string>& kFlashKinds =
    *new std::vector<std::string>{"Shockwave Flash Movie", "Adobe Flash Document"};

// The "http" prefix covers "https" as well.
bool isAddress(const std::string& path) { return kxpath::hasPrefix(path, "http") || kxpath::hasPrefix(path, "rtsp"); }

// Addresses and the library's own "jexo:" paths are not on disk.
bool onDisk(const std::string& path) { return !path.empty() && !isAddress(path) && !kxpath::hasPrefix(path, "jexo:"); }

// Addresses show the whole address, other paths their last component; both without the
// extension.
void nameFromPath(KXFile& f, const std::string& path) {
    // For example "/a/page.html" is named "page", while an address ending in "page.html" keeps
    // everything before ".html".
    f.setFileName(kxpath::deletingExtension(isAddress(path) ? path : kxpath::lastComponent(path)));
}

void nameFromMetadata(KXFile& f, const Ref<KXMetadataItem>& item) {
    f.setFileName(kxpath::deletingExtension(kxpath::lastComponent(item->path())));
}

// "scheme:rest" with a scheme of letters, digits, "+", "-" or "." that begins with a letter.
bool looksLikeURL(const std::string& s) {
    // "web:page" passes. "page" has no colon, ":page" has an empty scheme and "1web:page" starts
    // with a digit, so these three fail.
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // Spaces, control characters and DEL are refused anywhere in the string. The loop variable
    // must be unsigned: with a signed char, bytes from 0x80 up would be negative and be refused as
    // control characters.
    for (unsigned char c : s)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

}  // namespace

// ----- web pages -----

bool KXWebFile::canInitWithPath(const std::string& path) {
    if (path.empty()) return false;
    // An address needs no extension; other paths are accepted by extension alone, and the file is
    // not opened.
    return kxpath::hasPrefix(path, "http") || hasExtension(path, kWebExtensions);
}

KXFileClass KXWebFile::fileClass() {
    KXFileClass c;
    c.className = "KXWebFile";
    c.kind = "Web";
    c.type = kxfiletype::Web;
    c.supportedFileExtensions = kWebExtensions;
    c.supportedUTIs = kWebUTIs;
    // Names the same content types as kWebUTIs and the registration at the end; keep the three in
    // step.
    c.mdSearchKindString =
        "((kMDItemContentType = \"com.apple.webarchive\"cd)||(kMDItemContentType = \"public.html\"cd))";
    c.canInitWithPath = [](const std::string& path) { return canInitWithPath(path); };
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) {
        // Either test is enough, so an item without a content type is still recognised by its
        // path.
        return librarysources::attributeContainsAny(item, "kMDItemContentType", kWebUTIs) ||
               canInitWithPath(item.path());
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXWebFile> KXWebFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXWebFile>("KXWebFile", [&](KXWebFile& f) {
        f.initWithPath(path);
        // Set after initWithPath, so this name replaces any that the initialisation gave.
        nameFromPath(f, path);
        f.setAttribute(Value(path), "url");
    });
}

Ref<KXWebFile> KXWebFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return makeKind<KXWebFile>("KXWebFile", [&](KXWebFile& f) {
        f.initWithMetadataItem(item);
        nameFromMetadata(f, item);
    });
}

Value KXWebFile::webArchiveForPath(const std::string& path) {
    // Wrong extension, unreadable or oversized file, bad property list and missing main resource
    // all give the same null value, so a caller can only tell success from failure.
    if (kxpath::lowerExtension(path) != "webarchive") return Value();
    std::string bytes;
    if (!librarysources::readSmallFile(path, kMaxArchiveBytes, &bytes)) return Value();
    std::optional<Value> v = plist::parse(Value::Data(bytes.begin(), bytes.end()));
    // The type of the whole value is tested first, so the key is looked up only in a dictionary.
    if (!v || !v->isDictionary() || !(*v)["WebMainResource"].isDictionary()) return Value();
    return *v;
}

std::string KXWebFile::URLForWeblocAtPath(const std::string& path) {
    if (kxpath::lowerExtension(path) != "webloc") return {};
    std::string bytes;
    if (!librarysources::readSmallFile(path, kMaxWeblocBytes, &bytes)) return {};
    return URLForWeblocData(bytes);
}

std::string KXWebFile::URLForWeblocData(const std::string& bytes) {
    std::optional<Value> v = plist::parse(Value::Data(bytes.begin(), bytes.end()));
    if (!v || !v->isDictionary() || !(*v)["URL"].isString()) return {};
    std::string url = (*v)["URL"].toString();
    // The string comes from a file, so it has to look like a URL: "web:page" is returned as it is,
    // while "page" gives an empty string.
    return looksLikeURL(url) ? url : std::string();
}

void KXWebFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Web);
    setAttribute(Value(0.0), "hPos");
    setAttribute(Value(1.0), "vPos");
    setExtendedFileDescription("Format: Web");
}

bool KXWebFile::isDiskBased() const {
    {
        std::lock_guard lock(urlLock_);
        // An archive decides first, then the URL, then the path. A webloc on disk counts as
        // disk-based until it is loaded, and no longer does once it holds a web address. A local
        // page gets a "file:" URL and stays disk-based.
        if (!webArchive_.isNull()) return true;
        if (hasURL_) return kxpath::hasPrefix(url_, "file:");
    }
    return onDisk(filePath());
}

void KXWebFile::threadedLoadMethod() {
    // Named so that it lasts until the method returns; an unnamed temporary would end on this
    // line.
    threadpriority::BackgroundScope background;
    if (isDeleted()) return;
    KXFile::threadedLoadMethod();
    auto self = selfRef<KXFile>();
    const std::string path = filePath();
    if (path.empty()) {
        librarysources::postDidFinishLoad(self);
        return;
    }
    // Addresses and "jexo:" paths serve as their own URL, and nothing is read from disk.
    if (!onDisk(path)) {
        setURL(path);
        return;
    }
    // Archives are plain property lists here: read on the loading thread like the rest.
    if (kxpath::lowerExtension(path) == "webarchive") {
        // Stored even when null, so a failed load also replaces an archive from an earlier one.
        setWebArchive(webArchiveForPath(path));
        if (webArchive().isNull()) KXLog("\t\terr: couldn't read web archive %s", path.c_str());
        return;
    }
    std::string url = URLForWeblocAtPath(path);
    // Reached by local pages and also by a webloc without a usable URL; both are then shown as the
    // file itself.
    if (url.empty()) {
        std::string expanded = paths::expandTilde(path);
        if (expanded.empty() || expanded[0] != '/') return;
        url = "file://" + expanded;
        Value::Data icon = KXImageFile::imageWithPreviewOfFileAtPath(path, 256);
        setIcon(icon);
    }
    setURL(url);
    librarysources::postDidFinishLoad(self);
}

void KXWebFile::unload() {
    KXFile::unload();
    {
        // The three fields are reset under one lock, so isDiskBased cannot see a half-cleared
        // state. Afterwards it answers from the path again.
        std::lock_guard lock(urlLock_);
        hasURL_ = false;
        url_.clear();
        webArchive_ = Value();
    }
    setStatus(kxfilestatus::NotLoaded);
}

std::string KXWebFile::URL() const {
    std::lock_guard lock(urlLock_);
    // Empty both when no URL was set and when an empty one was; only hasURL_ tells the two apart.
    return url_;
}

void KXWebFile::setURL(const std::string& url) {
    std::lock_guard lock(urlLock_);
    // An empty string also counts as a set URL, which makes isDiskBased return false without
    // looking at the path.
    hasURL_ = true;
    url_ = url;
}

Value KXWebFile::webArchive() const {
    std::lock_guard lock(urlLock_);
    return webArchive_;
}

void KXWebFile::setWebArchive(const Value& archive) {
    std::lock_guard lock(urlLock_);
    webArchive_ = archive;
}

// ----- the bookmark list -----

KXFileClass KXWebBookmarksManager::fileClass() {
    return managerClass<KXWebBookmarksManager>("KXWebBookmarksManager", "Web Bookmarks",
                                               kxfiletype::WebBookmarksManager, "/Web");
}

Ref<KXWebBookmarksManager> KXWebBookmarksManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXWebBookmarksManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXWebBookmarksManager>("KXWebBookmarksManager",
                                           [&](KXWebBookmarksManager& f) { f.initWithPath(path); });
}

void KXWebBookmarksManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::WebBookmarksManager);
}

void KXWebBookmarksManager::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    auto manager = KXFileManager::defaultManager();
    std::vector<Ref<KXFile>> list;
    if (auto blank = manager->lookupFileAtPathOfType("https://", kxfiletype::Web)) {
        blank->setFileName("New URL");
        if (auto web = std::dynamic_pointer_cast<KXWebFile>(blank)) web->setURL("");
        list.push_back(blank);
    }
    for (const char* address : kSearchPages)
        if (auto page = manager->lookupFileAtPathOfType(address, kxfiletype::Web)) {
            // Puts the full address back as the name, since nameFromPath removes what it takes for
            // an extension.
            page->setFileName(address);
            list.push_back(page);
        }
    // The pages get the manager as parent but not as delegate, so their loads are not passed on
    // through this list.
    replaceContents(std::move(list), false);
}

// ----- Flash documents -----

bool KXFlashFile::canInitWithPath(const std::string& path) { return hasExtension(path, kFlashExtensions); }

KXFileClass KXFlashFile::fileClass() {
    KXFileClass c;
    c.className = "KXFlashFile";
    c.kind = "Flash";
    c.type = kxfiletype::Flash;
    c.supportedFileExtensions = kFlashExtensions;
    c.mdSearchKindString = "((kMDItemKind = \"Shockwave Flash Movie\"cd)||(kMDItemKind = \"Adobe Flash Document\"cd))";
    c.canInitWithPath = [](const std::string& path) { return canInitWithPath(path); };
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) {
        // The kind text or the extension is enough, so a file whose kind is missing or worded
        // differently is still recognised by its path.
        return librarysources::attributeContainsAny(item, "kMDItemKind", kFlashKinds) || canInitWithPath(item.path());
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXFlashFile> KXFlashFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXFlashFile>("KXFlashFile", [&](KXFlashFile& f) {
        f.initWithPath(path);
        nameFromPath(f, path);
    });
}

Ref<KXFlashFile> KXFlashFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return makeKind<KXFlashFile>("KXFlashFile", [&](KXFlashFile& f) {
        f.initWithMetadataItem(item);
        nameFromMetadata(f, item);
    });
}

void KXFlashFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Flash);
    setAttribute(Value::dictionary(), "uiBuilderQC");
}

bool KXFlashFile::isDiskBased() const { return onDisk(filePath()); }

void KXFlashFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    // refreshIcon runs only when neither the item nor the thumbnail cache has an icon. The
    // notification follows, so observers are told after the icon step.
    if (!librarysources::useCachedIcon(*this)) refreshIcon();
    librarysources::postDidFinishLoad(selfRef<KXFile>());
}

void KXFlashFile::unload() {
    KXFile::unload();
    setStatus(kxfilestatus::NotLoaded);
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXWebFile, "KXFile", nullptr,
                   (kxkinds::entry(KXWebFile::fileClass(), 110,
                                   kxkinds::anyOf("kMDItemContentType", {"com.apple.webarchive", "public.html"}))))
JEXO_REGISTER_KIND(KXFlashFile, "KXFile", nullptr,
                   (kxkinds::entry(KXFlashFile::fileClass(), 120,
                                   kxkinds::anyOf("kMDItemKind", {"Shockwave Flash Movie", "Adobe Flash Document"}))))
JEXO_REGISTER_KIND(KXWebBookmarksManager, "KXFile", nullptr, (kxkinds::entry(KXWebBookmarksManager::fileClass(), 300)))
