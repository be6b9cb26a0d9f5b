#pragma once
// The parameters of one image filter an input carries for the image-filter compositing path:
// a filter name and its inputs by key. The filters an input uses are made by name with their
// defaults: "KXFilterAlpha" ("alphaNumber" 1), "CIPerspectiveTransform" (the four corners
// "inputTopLeft", "inputTopRight", "inputBottomRight", "inputBottomLeft" as [x, y] pairs) and
// "CIAdditionCompositing"; any other filter the image-filter layer registers starts with no
// values (its own defaults). Thread-safe.

#include <mutex>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class CompositeeFilter : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr for a name no filter has.
    static Ref<CompositeeFilter> filterWithName(const std::string& name);

    const std::string& name() const { return name_; }
    void setDefaults();
    Value valueForKey(const std::string& key) const;
    void setValue(const Value& value, const std::string& key);
    Value attributes() const;

protected:
    explicit CompositeeFilter(std::string name) : name_(std::move(name)) {}

private:
    const std::string name_;
    mutable std::mutex lock_;
    Value values_ = Value::dictionary();
};
