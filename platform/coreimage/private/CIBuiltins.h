#pragma once
// The built-in filters, registered before the first look-up of a name.

#include <string>
#include <vector>

#include "platform/coreimage/CIFilter.h"

namespace ci::detail {

struct BuiltinFilter {
    std::string name;
    CIFilter::Constructor constructor;
    Value attributes;
};

std::vector<BuiltinFilter> builtinFilters();

}  // namespace ci::detail
