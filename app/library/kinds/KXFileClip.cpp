/*
 * Wraps one media item in a clip that has its own name, attributes, size and duration. Status
 * flows both ways: updateStatus copies the media's status into the clip, while statusForFile
 * answers the media by asking the clip's own delegates. New media comes in through setMediaFile,
 * which needs an owning reference to the clip before it can register as the media's delegate.
 * mediaLock_ guards just the media pointer and is released before calls into the media or the
 * manager. mediaFilePath_ outlives the pointer, so refreshMediaFilePtr can look the media up
 * again.
 */
#include "app/library/kinds/KXFileClip.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {
std::string sizeString(gfx::Size s) {
    auto num = [](double v) { return Value(v).toString(); };
    return "{" + num(s.width) + ", " + num(s.height) + "}";
}
}  // namespace

KXFileClass KXFileClip::fileClass() {
    KXFileClass c;
    c.className = "KXFileClip";
    c.kind = "JEXO Clip";
    c.type = kxfiletype::Clip;
    c.supportedFileExtensions = {"kxfc"};
    c.supportedUTIs = {"com.tallok.jexo-clipfile"};
    c.canInitWithPath = [](const std::string& path) {
        // The length test refuses a bare ".kxfc" and keeps the offset above zero: "a.kxfc" has 6
        // characters, so its last 5 are compared from offset 1. The match is case sensitive.
        return path.size() > 5 && path.compare(path.size() - 5, 5, ".kxfc") == 0;
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

void KXFileClip::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Clip);
    setInspected(false);
    Value fx = UserDefaults::standard().objectForKey("FileDefaultCustomFXState");
    // An unset default counts as off; otherwise the clip starts with an empty chain.
    if (!fx.isNull() && fx.toInt() != 0) setAttribute(Value::dictionary(), "FXChain");
}

static void posted(const Ref<KXFileClip>& clip) {
    NotificationCenter::defaultCenter().post("KXFileClipCreatedNotification", clip);
}

Ref<KXFileClip> KXFileClip::createEmptyClip() {
    auto c = makeKind<KXFileClip>("KXFileClip", [](KXFileClip& f) {
        f.generalInit();
        f.setFileName("<empty>");
        // updateStatus returns early for an empty clip, so the status set here is not recomputed
        // from media the placeholder lacks.
        f.setStatus(kxfilestatus::Loaded);
    });
    c->markEmpty();
    posted(c);
    return c;
}

// Without media the result is still a posted clip, but it gets neither the parent as delegate nor
// a generated path.
Ref<KXFileClip> KXFileClip::createFileClipWithFile(const Ref<KXFile>& media, const Ref<Object>& parent) {
    auto c = makeKind<KXFileClip>("KXFileClip", [](KXFileClip& f) { f.generalInit(); });
    if (media) {
        // The parent goes in first because setMediaFile ends by notifying the clip's delegates,
        // and statusForFile asks the same list.
        if (parent) c->addDelegate(parent, false);
        c->setMediaFile(media);
        // The path comes from the clip's own id, not from the media: id 12 gives "KXFileClip:/12".
        c->setFilePath("KXFileClip:/" + std::to_string(c->uniqueFileID()));
    }
    posted(c);
    return c;
}

Ref<KXFileClip> KXFileClip::createFileClipWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    auto c = makeKind<KXFileClip>("KXFileClip", [](KXFileClip& f) { f.generalInit(); });
    // For "/media/a.mov" the name becomes "a.mov"; with no slash, npos + 1 wraps to 0 and the
    // whole string is the name.
    c->setFileName(path.substr(path.find_last_of('/') + 1));
    // The media is set after makeKind returns, when a reference owns the clip; setMediaFile needs
    // one to register the clip as delegate.
    c->setFileWithPath(path);
    posted(c);
    return c;
}

Ref<KXFileClip> KXFileClip::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    auto c = makeKind<KXFileClip>("KXFileClip", [&](KXFileClip& f) { f.initWithPath(path); });
    posted(c);
    return c;
}

// depth counts the folder levels still to open below this list. With 0, plain files become clips
// and a folder adds nothing, as its recursive call gets -1 and returns empty; with 1, the files
// directly inside a folder are added too. The result is one flat list.
std::vector<Ref<KXFile>> KXFileClip::fileClipsForFiles(const std::vector<Ref<KXFile>>& files, int depth,
                                                       const Ref<Object>& parent) {
    std::vector<Ref<KXFile>> out;
    if (depth < 0) return out;
    for (const auto& f : files) {
        if (!f) continue;
        if (f->isDirectory()) {
            f->useLoadedContents([&](const std::vector<Ref<KXFile>>& listed) {
                auto sub = fileClipsForFiles(listed, depth - 1, parent);
                out.insert(out.end(), sub.begin(), sub.end());
            });
            f->updateStatus();
        } else {
            out.push_back(createFileClipWithFile(f, parent));
        }
    }
    return out;
}

// ----- media -----

Ref<KXFile> KXFileClip::mediaFile() const {
    std::lock_guard lock(mediaLock_);
    return mediaFile_;
}

// Lets the old item go, unpacks a clip given as media, and registers with other media before
// copying its values. Null clears the pointer but leaves mediaFilePath_ as it was.
void KXFileClip::setMediaFile(const Ref<KXFile>& media) {
    auto self = weak_from_this().lock();
    auto drop = [&] {
        Ref<KXFile> old;
        {
            // The old media is called only after this lock is released, because callbacks such as
            // fileWillBeDeleted take the same non-recursive mutex.
            std::lock_guard lock(mediaLock_);
            old.swap(mediaFile_);
        }
        if (old) {
            old->removeDelegate(self);
            KXFileManager::defaultManager()->purgeFile(old);
        }
    };
    if (!media) {
        drop();
        return;
    }
    // A deleted clip can still drop its media, but takes on no new one.
    if (isDeleted()) return;
    Ref<KXFile> current = mediaFile();
    bool hadMedia = current != nullptr;
    if (current && current->filePath() == media->filePath()) {
        std::lock_guard lock(mediaLock_);
        mediaFile_ = media;
        return;
    }
    if (current) drop();
    if (media->type() == kxfiletype::Clip && media.get() != this) {
        // Another clip is not linked to: its snapshot is loaded here instead, which comes back to
        // setMediaFile with the media inside. The id and path are removed first so that they do
        // not replace this clip's own.
        Value snap = media->createSnapshot();
        snap.remove("uniqueID");
        snap.remove("path");
        loadSnapshot(snap);
        for (const auto& [k, v] : media->attributes()) setAttribute(v, k);
        return;
    }
    if (self && media->addDelegate(self)) {
        {
            std::lock_guard lock(mediaLock_);
            mediaFile_ = media;
        }
        // Attributes are taken over from the first media alone. hadMedia was read before the drop,
        // so swapping media A for B keeps the settings the clip has by then.
        if (!hadMedia) {
            for (const auto& [k, v] : media->attributes()) setAttribute(v, k);
            if (media->type() == kxfiletype::Movie &&
                UserDefaults::standard().integerForKey("FileDefaultPrecomputeDurInMeasures") == 1)
                setAttribute(Value(-1.0), "durInBars");
        }
    }
    // If addDelegate refused, the pointer is null here, and path, duration and size stay as they
    // were.
    if (Ref<KXFile> m = mediaFile()) {
        mediaFilePath_.set(m->filePath());
        allowAutomaticRelinking_.store(m->allowAutomaticRelinking());
        setDurationInSeconds(m->durationInSeconds());
        applySizing(m);
    }
    updateStatus();
    notifyDelegatesFileDidChange();
}

void KXFileClip::applySizing(const Ref<KXFile>& m) {
    // Mode -1 comes from the media and overrides the clip's own choice, so the clip takes over its
    // size and mode as well.
    if (m->sizingMode() == -1) {
        setAttribute(Value(sizeString(m->size())), "playerSize");
        setSize(m->size());
        setSizingMode(-1);
        removeAttributeForKey("fps");
        return;
    }
    // The qualified call reads the mode stored in the clip; this class's override would ask the
    // media again. Mode 0 uses the canvas size, 1 leaves no player size, and 2 uses the clip's own
    // size with the default rate, or 30.0 when none is set.
    switch (KXFile::sizingMode()) {
        case 0:
            setAttribute(Value(sizeString(RenderContext::canvasSize())), "playerSize");
            setAttribute(Value(0.0), "fps");
            break;
        case 1:
            removeAttributeForKey("playerSize");
            setAttribute(Value(0.0), "fps");
            break;
        case 2: {
            setAttribute(Value(sizeString(size())), "playerSize");
            Value fps = UserDefaults::standard().objectForKey("FileDefaultFPS");
            setAttribute(Value(fps.isNull() ? 30.0 : fps.toDouble()), "fps");
            break;
        }
        default: break;
    }
}

void KXFileClip::setFileWithPath(const std::string& path) {
    setMediaFile(path.empty() ? nullptr : KXFileManager::fileAtPath(path));
}

// Checks the pointer against what the manager has for the remembered path. No entry clears the
// pointer, and a deleted entry leaves it alone. With no pointer, a found entry is attached, which
// is how a clip can recover after fileWillBeDeleted.
void KXFileClip::refreshMediaFilePtr() {
    std::string path = mediaFilePath();
    if (isDeleted() || path.empty()) return;
    Ref<KXFile> found = KXFileManager::fileAtPath(path);
    Ref<KXFile> current = mediaFile();
    if (current) {
        if (!found) {
            KXLog("err: file clip had ptr to file that was not in the file dictionary: %s", path.c_str());
        } else if (found->isDeleted()) {
            KXLog("err: file clip had ptr to deleted file: %s", path.c_str());
            return;
        } else if (found == current) {
            return;
        } else {
            KXLog("err: file clip had incorrect ptr to file: %s", path.c_str());
        }
        setMediaFile(found);
    } else if (found) {
        setMediaFile(found);
    }
}

void KXFileClip::relinkWithPath(const std::string& path) {
    if (path.empty()) return;
    if (Ref<KXFile> m = mediaFile())
        KXFileManager::defaultManager()->relinkFileAtPathToPath(m->filePath(), path);
    else
        setFileWithPath(path);
}

void KXFileClip::updateRequiredAttributes() {
    Ref<KXFile> m = mediaFile();
    if (!m) return;
    const char* key = nullptr;
    switch (m->type()) {
        case kxfiletype::QuartzComposer:
        case kxfiletype::Image:
        case kxfiletype::Text: key = "kKXMediaPlayerQCLocalPresetItemAttribute"; break;
        case kxfiletype::CIGenerator: key = "kKXMediaPlayerCILocalPresetItemAttribute"; break;
        case kxfiletype::FFGLSource: key = "kKXMediaPlayerFFLocalPresetItemAttribute"; break;
        default: return;
    }
    // An existing value is kept, so calling this again does not reset settings.
    if (attributeForKey(key).isNull()) setAttribute(Value::dictionary(), key);
}

bool KXFileClip::writeToPath(const std::string& path) {
    if (path.empty()) return false;
    return plist::writeFile(path + ".kxfc", createSnapshot());
}

// ----- derived answers -----

std::string KXFileClip::fileNameOrMedia() const {
    // The base class is named because this class's fileName() calls fileNameOrMedia(), and a plain
    // call would recurse without end.
    std::string n = KXFile::fileName();
    if (!n.empty()) return n;
    Ref<KXFile> m = mediaFile();
    return m ? m->fileName() : std::string();
}

std::string KXFileClip::fileInfo() const {
    Ref<KXFile> m = mediaFile();
    return m ? m->fileDescription() : std::string();
}

int64_t KXFileClip::mediaFileType() const {
    Ref<KXFile> m = mediaFile();
    return m ? m->type() : 0;
}

int64_t KXFileClip::sizingMode() const {
    Ref<KXFile> m = mediaFile();
    if (m && m->sizingMode() == -1) return -1;
    return KXFile::sizingMode();
}

bool KXFileClip::canBePreloaded() const {
    if (isDeleted()) return false;
    Ref<KXFile> m = mediaFile();
    return m && m->canBePreloaded();
}

bool KXFileClip::showWarning() const {
    Ref<KXFile> m = mediaFile();
    return m && m->showWarning();
}

// ----- snapshot -----

Value KXFileClip::createSnapshot() {
    Value snap = KXFile::createSnapshot();
    if (isEmptyFile()) snap.remove("path");
    if (Ref<KXFile> m = mediaFile()) {
        // Both forms are stored: loadSnapshot prefers "mediaSnap" and falls back to "mediaPath"
        // when it is absent.
        snap.set("mediaSnap", m->createSnapshot());
        if (!m->filePath().empty()) snap.set("mediaPath", m->filePath());
    }
    std::string n = fileNameOrMedia();
    if (!n.empty()) snap.set("clipName", n);
    std::string d = clipDescription();
    if (!d.empty()) snap.set("clipDescription", d);
    // The override is used here, so media of mode -1 writes -1 rather than the clip's stored mode.
    snap.set("sizeMode", Value(sizingMode()));
    snap.set("sizeWidth", Value(size().width));
    snap.set("sizeHeight", Value(size().height));
    Value::Data icon = copyLockRetainedIcon();
    if (!icon.empty()) snap.set("icon", Value(icon));
    return snap;
}

void KXFileClip::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (snap.has("mediaSnap")) {
        Ref<KXFile> m = KXFileManager::fileForSnapshot(snap["mediaSnap"]);
        // Read-only media is linked but not altered by the stored data.
        if (m && !m->isReadOnly()) m->loadSnapshot(snap["mediaSnap"]);
        setMediaFile(m);
    } else {
        setFileWithPath(snap["mediaPath"].toString());
    }
    // The base runs after the media is set, because setMediaFile copies the media's attributes,
    // size and duration into the clip and could otherwise overwrite restored values.
    KXFile::loadSnapshot(snap);
    setClipDescription(snap["clipDescription"].toString());
    updateRequiredAttributes();
}

// ----- status and events -----

int64_t KXFileClip::statusForFile(const Ref<KXFile>& asker) {
    if (isDeleted()) return kxfilestatus::NotLoaded;
    if (asker && asker->type() == kxfiletype::WindowInput) return kxfilestatus::NotLoaded;
    if (asker && asker.get() == parent().get()) return kxfilestatus::NotLoaded;
    int64_t result = kxfilestatus::NotLoaded;
    auto self = selfRef<KXFile>();
    // LoadedAndCached is the strongest answer and ends the search; Loaded is remembered while the
    // others are asked. Answers of NotLoaded, Loaded, NotLoaded give Loaded. The clip may be
    // deleted meanwhile, so that is tested before each delegate.
    for (const auto& o : delegateObjects()) {
        if (isDeleted()) break;
        auto* d = dynamic_cast<KXFileDelegateProtocol*>(o.get());
        if (!d) continue;
        int64_t a = d->statusForFile(self);
        if (a == kxfilestatus::LoadedAndCached) return a;
        if (a == kxfilestatus::Loaded) result = a;
    }
    return result;
}

void KXFileClip::updateStatus() {
    if (isDeleted()) return;
    if (isEmptyFile()) return;  // a placeholder stays "loaded"
    if (Ref<KXFile> m = mediaFile()) {
        m->updateStatus();
        int64_t s = m->status();
        // statusForFile answers NotLoaded to window input, so the clip shows it as Loaded unless
        // the source is missing.
        if (m->type() == kxfiletype::WindowInput && s != kxfilestatus::Missing) s = kxfilestatus::Loaded;
        setStatus(s);
        return;
    }
    KXFile::updateStatus();
}

void KXFileClip::fileDidLoad(const Ref<KXFile>& media) {
    // Late events from media that has since been replaced are ignored.
    if (isDeleted() || media != mediaFile()) return;
    setStatus(media->status());
    setDurationInSeconds(media->durationInSeconds());
    notifyDelegatesFileDidChange();
}

void KXFileClip::fileDidChange(const Ref<KXFile>& media) {
    if (isDeleted() || media != mediaFile()) return;
    // Follows media whose path changed. An empty path is not taken over, as refreshMediaFilePtr
    // needs the last known one.
    if (!media->filePath().empty()) mediaFilePath_.set(media->filePath());
    setDurationInSeconds(media->durationInSeconds());
    updateStatus();
    notifyDelegatesFileDidChange();
}

void KXFileClip::fileWillBeDeleted(const Ref<KXFile>& media) {
    {
        std::lock_guard lock(mediaLock_);
        if (mediaFile_ != media) return;
        mediaFile_.reset();
    }
    // Runs after the lock is released, since it reads the pointer through mediaFile(), which locks
    // the same mutex.
    refreshMediaFilePtr();
}

void KXFileClip::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (Ref<KXFile> m = mediaFile()) m->updateStatus();
}

void KXFileClip::unload() {
    KXFile::unload();
    setStatus(kxfilestatus::NotLoaded);
}

void KXFileClip::prepareToBeDeleted() {
    if (isDeleted()) return;
    KXFile::prepareToBeDeleted();
    Ref<KXFile> old;
    {
        std::lock_guard lock(mediaLock_);
        // The pointer is emptied before the media is called, so load, change and deletion events
        // arriving from here on no longer match and are ignored.
        old.swap(mediaFile_);
    }
    if (old) {
        if (auto self = weak_from_this().lock())
            old->removeDelegate(self);
        else
            old->removeDelegate(nullptr);  // from the deleter: drops the freed entry
        KXFileManager::defaultManager()->purgeFile(old);
    }
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXFileClip, "KXFile", nullptr,
                   (kxkinds::entry(KXFileClip::fileClass(), 40,
                                   kxkinds::anyOf("kMDItemContentTypeTree", {"com.tallok.jexo-clipfile"}))))
