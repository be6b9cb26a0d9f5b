#pragma once
// What a cue data source tells the cue list that owns it (on the thread of the change).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/osc/OSCValue.h"

class CueValueDataSource;
class FormatSupplier;

class CueValueDataSourceDelegateProtocol {
public:
    virtual ~CueValueDataSourceDelegateProtocol() = default;
    // The data source's node took a new name.
    virtual void cueValueDataSourceNameChangedFrom(const Ref<CueValueDataSource>& ds, const std::string& oldName) = 0;
    // The possible values changed; old is the list before the change.
    virtual void cueValueDataSourcePossibleValsChangedFrom(const Ref<CueValueDataSource>& ds,
                                                           const std::vector<OSCValue>& old) = 0;
    virtual void cueValueDataSourceTypeChanged(const Ref<CueValueDataSource>& ds) = 0;
    virtual void cueValueDataSourceChanged(const Ref<CueValueDataSource>& ds, bool displayNeedsUpdate) = 0;
    // A node name no other data source of the list uses.
    virtual std::string nextUniqueDataSourceNameForBaseString(const std::optional<std::string>& base, int64_t type) = 0;
    // The supplier of the cue table's text attributes, or nullptr.
    virtual FormatSupplier* formatSupplier() { return nullptr; }
};
