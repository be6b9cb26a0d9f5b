#pragma once
// A generator source's parameter values seen as a panel: a snapshot owner reached at the key
// path "filterHolder.uiBuilder", and the descriptors every generator source lists (its preset
// group, then its panel group).

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/library/items/FileAttributeDescriptor.h"

class SourcePanel : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    using Reader = std::function<Value()>;
    using Writer = std::function<void(const Value&)>;

    static Ref<SourcePanel> make(Reader read, Writer write) {
        return makeObject<SourcePanel>(std::move(read), std::move(write));
    }
    Value createSnapshot() override { return read_(); }
    void loadSnapshot(const Value& snap) override { write_(snap); }

    static std::vector<Ref<FileAttributeDescriptor>> descriptors(const std::string& presetKey,
                                                                 const std::string& groupKey,
                                                                 const std::string& panelKey);

protected:
    SourcePanel(Reader read, Writer write) : read_(std::move(read)), write_(std::move(write)) {}

private:
    Reader read_;
    Writer write_;
};
