#pragma once
// Web pages, the built-in web bookmarks and Flash documents as library items. A web item is
// a saved web archive, an HTML file, a link file (".webloc", a property list with "URL"), or
// an http(s) or rtsp address; loading it gives the address the web source shows. A Flash
// document is an item only: its player is a stand-in, and it never renders a thumbnail.

#include <mutex>
#include <string>

#include "app/library/kinds/KXSourceManager.h"

class KXWebFile : public KXFile {
public:
    // Web archives and link files are read only up to these sizes.
    static constexpr size_t kMaxArchiveBytes = size_t(64) << 20;
    static constexpr size_t kMaxWeblocBytes = size_t(1) << 20;

    static KXFileClass fileClass();
    static Ref<KXWebFile> createWithPath(const std::string& path);
    static Ref<KXWebFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    static bool canInitWithPath(const std::string& path);
    // The archive's property list (a dictionary with "WebMainResource"); null for another
    // extension or a file that is not one.
    static Value webArchiveForPath(const std::string& path);
    // The "URL" of a link file; empty for another extension or when any step fails.
    static std::string URLForWeblocAtPath(const std::string& path);
    // The "URL" of a link file's bytes; empty when they are not one or it is no URL.
    static std::string URLForWeblocData(const std::string& bytes);

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    bool isDiskBased() const override;

    std::string URL() const;
    void setURL(const std::string& url);
    Value webArchive() const;
    void setWebArchive(const Value& archive);

protected:
    KXWebFile() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex urlLock_;
    bool hasURL_ = false;
    std::string url_;
    Value webArchive_;
};

// "/Web": the fixed starting points (a "New URL" item to type into and two search pages),
// made again at every load and never stored.
class KXWebBookmarksManager : public KXSourceManager {
public:
    static KXFileClass fileClass();
    static Ref<KXWebBookmarksManager> createWithPath(const std::string& path);
    static constexpr const char* kSearchPages[] = {"https://duckduckgo.com", "https://www.startpage.com"};

    void generalInit() override;
    void threadedLoadMethod() override;
    std::string fileName() const override { return "Web"; }
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }

protected:
    KXWebBookmarksManager() = default;
    friend struct ::ObjectFactory;
};

class KXFlashFile : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXFlashFile> createWithPath(const std::string& path);
    static Ref<KXFlashFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    static bool canInitWithPath(const std::string& path);

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    bool isDiskBased() const override;
    // No thumbnail is rendered for Flash documents.
    void refreshIcon() {}

protected:
    KXFlashFile() = default;
    friend struct ::ObjectFactory;
};
