#pragma once
// The least of a library item the players use: its kind, status, path, per-file attributes and
// weakly held delegates.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/players/items/KXFileDelegateProtocol.h"
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/Value.h"

class KXFile : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXFile> make(int64_t type, const std::string& path);

    int64_t type() const { return type_; }
    int64_t status() const;
    void setStatus(int64_t status);
    bool isDiskBased() const { return diskBased_; }
    void setDiskBased(bool flag) { diskBased_ = flag; }
    std::string filePath() const { return path_; }
    std::vector<std::string> localizedPaths() const;
    void setLocalizedPaths(std::vector<std::string> paths);
    virtual std::optional<std::string> receiverName() const { return std::nullopt; }
    // The per-file attributes; lockCreateDictCopy() gives a dictionary Value.
    const Ref<MutLockDict<Value>>& attributes() const { return attributes_; }
    // A copy of the attributes as a dictionary.
    Value attributesCopy() const;

    // False when deleted or the delegate is nil; adds it once (held weakly).
    bool addDelegate(const Ref<KXFileDelegateProtocol>& delegate, bool updateStatus);
    void removeDelegate(const Ref<KXFileDelegateProtocol>& delegate, bool updateStatus);
    size_t delegateCount() const;
    // Tells every delegate.
    void postDidLoad();
    void postDidChange();
    void postWillBeDeleted();

protected:
    KXFile(int64_t type, std::string path) : type_(type), path_(std::move(path)) {}

private:
    std::vector<Ref<KXFileDelegateProtocol>> liveDelegates() const;

    const int64_t type_;
    const std::string path_;
    bool diskBased_ = false;
    mutable std::mutex lock_;
    int64_t status_ = 11;
    std::vector<std::string> localizedPaths_;
    std::vector<std::weak_ptr<KXFileDelegateProtocol>> delegates_;
    Ref<MutLockDict<Value>> attributes_ = MutLockDict<Value>::make();
};
