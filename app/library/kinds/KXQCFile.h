#pragma once
// Composition generators on disk as library items, and the two directories that list them
// from a folder in the user folder ("/QCSources" from "qcSources", "/VuoSources" from
// "vuoSources"), watching that folder. No Quartz Composer runtime exists here: a composition
// counts as opened when its file reads as a property list. A Vuo item's load reads the
// composition's published ports for its protocol; one that is no image generator is refused
// with an alert.

#include "app/library/kinds/KXSourceManager.h"

class KXQCFile : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXQCFile> createWithPath(const std::string& path);
    static Ref<KXQCFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    static bool canInitWithPath(const std::string& path);
    // The composition's property list (a dictionary); null when it does not read as one.
    static Value compositionWithFile(const std::string& path);
    // Why the composition file (".qtz" or ".vuo") cannot be read: not a regular file, larger than
    // a composition may be, or not a composition of its kind; nothing for a readable one.
    static std::optional<std::string> unreadableComposition(const std::string& path);
    static bool disabled();  // the image-filter / composition warning type is 2

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    void updateStatus() override;
    bool isBuiltInFile() const override;
    bool showWarning() const override;
    int64_t statusForFile(const Ref<KXFile>&) override;

protected:
    KXQCFile() = default;
    friend struct ::ObjectFactory;
};

class KXVuoGeneratorFile : public KXFile {
public:
    static constexpr int64_t kImageGeneratorProtocol = 2;
    static KXFileClass fileClass();
    static Ref<KXVuoGeneratorFile> createWithPath(const std::string& path);
    static Ref<KXVuoGeneratorFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    static bool canInitWithPath(const std::string& path);

    void generalInit() override;
    void threadedLoadMethod() override;
    bool isDiskBased() const override { return true; }
    bool isBuiltInFile() const override;
    bool showWarning() const override { return !(protocol() & kImageGeneratorProtocol); }
    int64_t protocol() const { return protocol_.load(); }

protected:
    KXVuoGeneratorFile() = default;
    friend struct ::ObjectFactory;

private:
    std::atomic<int64_t> protocol_{0};
};

// The folder listing both composition directories share.
class KXCompositionSourceManager : public KXSourceManager {
public:
    // The one scanned folder.
    std::vector<std::string> defaultSearchPaths() const { return {librarysources::userFolder() + "/" + folder_}; }
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::Loaded; }
    void threadedLoadMethod() override;

protected:
    explicit KXCompositionSourceManager(const char* folder) : folder_(folder) {}
    // Whether a visible candidate of the folder is listed; the item's type and localized
    // prefix.
    virtual bool accepts(const std::string& path) const = 0;
    virtual int64_t itemType() const = 0;
    virtual std::string localizedPrefix() const = 0;
    virtual bool sortIgnoringCase() const = 0;
    virtual std::string describe(size_t count) const = 0;
    // Runs before anything is listed; false stops the listing (the list emptied).
    virtual bool mayList() { return true; }
    virtual void listed(size_t) {}

private:
    const char* folder_;
};

class KXQCSourceManager : public KXCompositionSourceManager {
public:
    static KXFileClass fileClass();
    static Ref<KXQCSourceManager> createWithPath(const std::string& path);
    void generalInit() override;
    std::string emptyDirectoryString() const override;

protected:
    KXQCSourceManager() : KXCompositionSourceManager("qcSources") {}
    friend struct ::ObjectFactory;
    bool accepts(const std::string& path) const override;
    int64_t itemType() const override { return kxfiletype::QuartzComposer; }
    std::string localizedPrefix() const override { return "QCSource:/"; }
    bool sortIgnoringCase() const override { return false; }
    std::string describe(size_t count) const override;
    bool mayList() override;
};

class KXVuoGeneratorManager : public KXCompositionSourceManager {
public:
    static KXFileClass fileClass();
    static Ref<KXVuoGeneratorManager> createWithPath(const std::string& path);
    // Set once a listing found a generator; never cleared.
    static bool showVuoSources();
    void generalInit() override;
    std::string emptyDirectoryString() const override { return "No Vuo Sources Installed"; }

protected:
    KXVuoGeneratorManager() : KXCompositionSourceManager("vuoSources") {}
    friend struct ::ObjectFactory;
    bool accepts(const std::string& path) const override { return KXVuoGeneratorFile::canInitWithPath(path); }
    int64_t itemType() const override { return kxfiletype::VuoGenerator; }
    std::string localizedPrefix() const override { return "VuoSource:/"; }
    bool sortIgnoringCase() const override { return true; }
    std::string describe(size_t count) const override;
    void listed(size_t count) override;
};
