#pragma once
// A library item's attribute side, for the layers that play it.

#include "app/library/items/KXFile.h"
#include "app/render/layers/LayerFileItem.h"

class KXFileLayerItem : public LayerFileItem {
public:
    explicit KXFileLayerItem(Ref<KXFile> file) : file_(std::move(file)) {}
    // The attribute side of a library item (nullptr for anything else).
    static std::shared_ptr<LayerFileItem> forObject(const Ref<Object>& item);

    Value attributes() const override { return Value(file_->attributes()); }
    void setAttribute(const Value& value, const std::string& key) override { file_->setAttribute(value, key); }
    bool revertOnEject() const override { return file_->revertOnEject(); }
    bool isLocked() const override { return file_->isLocked(); }
    bool isReadOnly() const override { return file_->isReadOnly(); }
    int64_t itemType() const override { return file_->mediaFileType(); }
    std::string filePath() const override { return file_->filePath(); }
    std::string mediaFilePath() const override { return file_->mediaFilePath(); }

private:
    Ref<KXFile> file_;
};
