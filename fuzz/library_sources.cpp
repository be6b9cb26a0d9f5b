// Source items' file contents: a shader's header comment and a link file's property list.
// Categories come out as strings only; an address never holds blanks or control characters.
#include <cstdlib>

#include "app/library/kinds/KXISFGeneratorFile.h"
#include "app/library/kinds/KXWebFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Value md = KXISFGeneratorFile::metadataForISFText(bytes);
    if (!md.isDictionary()) std::abort();
    const Value& cats = md["CATEGORIES"];
    for (size_t i = 0; cats.isArray() && i < cats.size(); ++i)
        if (!cats.at(i).isString()) std::abort();
    (void)KXISFGeneratorFile::extendedDescriptionForISFMetadata(md);
    for (unsigned char c : KXWebFile::URLForWeblocData(bytes))
        if (c <= ' ' || c == 0x7F) std::abort();
    return 0;
}
