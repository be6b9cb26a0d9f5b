// Project files as users share them: reading arbitrary bytes never crashes; a file is accepted
// only as a dictionary with "pvn" 1, and its version record and archived sections decode within
// the decoder's budget.
#include <cstdlib>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/project/ProjectFileFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    const projectfile::ReadResult read = projectfile::parse(bytes);
    if (read.dictionary.has_value() != (read.problem == projectfile::Problem::None)) std::abort();
    if (!read.dictionary) return 0;
    const Value& dict = *read.dictionary;
    if (!dict.isDictionary() || dict["pvn"].toDouble() != projectfile::kVersion) std::abort();
    if (auto record = projectfile::versionRecord(dict[projectfile::kVersionRecordKey]))
        if (!(*record)["dt"].isDate() || !(*record)["vsn"].isString()) std::abort();
    for (const char* key : {"_layersSnapData", "_pluginsSnapData"}) keyedarchive::unarchiveStored(dict[key]);
    return 0;
}
