#pragma once
// A clip: a named entry on a page that points at one media item and carries its own settings.
// It stands between the media and its users: it is the media's delegate, answers the media's
// status questions by asking its own delegates, and passes load and change events on. The
// same class makes the empty placeholders of a page's free positions.

#include "app/library/items/KXFile.h"

class KXFileClip : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXFileClip> createEmptyClip();
    static Ref<KXFileClip> createFileClipWithFile(const Ref<KXFile>& media, const Ref<Object>& parent);
    static Ref<KXFileClip> createFileClipWithPath(const std::string& path);
    static Ref<KXFileClip> createWithPath(const std::string& path);
    static std::vector<Ref<KXFile>> fileClipsForFiles(const std::vector<Ref<KXFile>>& files, int depth,
                                                      const Ref<Object>& parent);

    void generalInit() override;
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override { return false; }
    bool allowAutomaticRelinking() const override { return allowAutomaticRelinking_.load(); }
    std::string fileNameOrMedia() const;
    // Its own name, else its media's.
    std::string fileName() const override { return fileNameOrMedia(); }
    std::string fileInfo() const override;
    std::string mediaFilePath() const override { return mediaFilePath_.get(); }
    void setMediaFilePath(const std::string& p) { mediaFilePath_.set(p); }
    int64_t mediaFileType() const override;
    int64_t sizingMode() const override;
    bool canBePreloaded() const override;
    bool showWarning() const override;
    std::string clipDescription() const { return clipDescription_.get(); }
    void setClipDescription(const std::string& d) { clipDescription_.set(d); }

    Ref<KXFile> mediaFile() const;
    void setMediaFile(const Ref<KXFile>& media);
    void setFileWithPath(const std::string& path);
    void refreshMediaFilePtr();
    void relinkWithPath(const std::string& path);
    void updateRequiredAttributes();
    // Writes the snapshot to path + ".kxfc", atomically; answers whether it was written.
    bool writeToPath(const std::string& path);

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void updateStatus() override;
    void threadedLoadMethod() override;
    void unload() override;

    int64_t statusForFile(const Ref<KXFile>& asker) override;
    void fileDidLoad(const Ref<KXFile>& media) override;
    void fileDidChange(const Ref<KXFile>& media) override;
    void fileWillBeDeleted(const Ref<KXFile>& media) override;

    void prepareToBeDeleted() override;

protected:
    KXFileClip() = default;
    friend struct ::ObjectFactory;

private:
    void applySizing(const Ref<KXFile>& media);

    mutable std::mutex mediaLock_;
    Ref<KXFile> mediaFile_;
    LockedValue<std::string> mediaFilePath_;
    LockedValue<std::string> clipDescription_;
    std::atomic<bool> allowAutomaticRelinking_{true};
};
