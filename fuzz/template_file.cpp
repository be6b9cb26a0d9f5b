// Template files as another machine may hand them over: any bytes read as a property list and
// decoded as a template never crash, and what comes out is two dictionaries; an old template's
// conversion always gives version 1.
#include <cstdlib>

#include "app/project/TemplateFileManager.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> file = plist::parse(Value::Data(data, data + size));
    if (!file || !file->isDictionary()) return 0;
    if (auto snaps = TemplateFileManager::decodeTemplateSnapshots(*file))
        if (!snaps->layers.isDictionary() || !snaps->plugins.isDictionary()) std::abort();
    if (TemplateFileManager::_convertOldMidiChOldTemplateSnap(*file)["tvn"] != Value(1)) std::abort();
    return 0;
}
