#pragma once
// PDF documents and texts as library items. A PDF plays one page after the other, each page
// for 1/8 s; at most kMaxPages pages are counted (the rest are left out, with a log line).
// A text is either a plain-text or RTF file on disk, read when cached and at most
// kMaxTextBytes of it, or a text kept in memory (a "jexo:/" path) in its "TXTString" attribute.

#include <mutex>
#include <optional>

#include "app/library/items/KXFile.h"

class KXPDFFile : public KXFile {
public:
    static constexpr int kMaxPages = 1000;
    static constexpr double kPageDuration = 0.125;

    static KXFileClass fileClass();
    static Ref<KXPDFFile> createWithPath(const std::string& path);
    static Ref<KXPDFFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);

    void generalInit() override;
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override { return !isDeleted() && !deletedByForce(); }
    void unload() override;
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    int64_t sizingMode() const override { return -1; }

    // Pages as the player shows them (after the cap); 0 until loaded or for an unreadable file.
    int pageCount() const;
    std::string loadError() const;

protected:
    KXPDFFile() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex pagesLock_;
    int pageCount_ = 0;
    std::string loadError_;
};

class KXTextFile : public KXFile {
public:
    static constexpr size_t kMaxTextBytes = size_t(4) << 20;

    static KXFileClass fileClass();
    static Ref<KXTextFile> createWithPath(const std::string& path);
    static Ref<KXTextFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    static std::string loremIpsum();
    // Bytes as UTF-8 text: UTF-16 after its byte-order mark (either order), valid UTF-8 as it
    // is (without a byte-order mark), anything else read as 8-bit Latin-1. RTF keeps only its
    // characters.
    static std::string decodeText(std::string_view bytes);
    // Whole UTF-8 sequences only, no overlong two-byte forms.
    static bool isValidUTF8(std::string_view s);

    void generalInit() override;
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void clearCache() override;
    void unload() override;
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }

    // The text: read from the file first when it has not been; nullopt when it cannot be read.
    std::optional<std::string> stringValue();
    void setStringValue(std::optional<std::string> s);
    void loadStringFromFilePath();
    void setIsDiskBased(bool v) { KXFile::setIsDiskBased(v); }

protected:
    KXTextFile() = default;
    friend struct ::ObjectFactory;

private:
    std::mutex textLock_;
    std::optional<std::string> stringValue_;
};
