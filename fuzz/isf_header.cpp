// Shader-file headers on arbitrary bytes: a parse either fails with a one-line reason or gives
// a document whose pass sizes evaluate (or fail) without crashing, and whose long inputs and
// images are well formed.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/isf/ISFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto doc = isf::parse(text, &error);
    if (!doc) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (doc->passes.empty()) std::abort();
    std::map<std::string, double> vars{{"WIDTH", 640}, {"HEIGHT", 480}};
    for (const isf::Input& in : doc->inputs) {
        if (in.name.empty() || !doc->input(in.name)) std::abort();
        vars[in.name] = double(in.def.l) + in.def.v[0];
    }
    for (const isf::Pass& pass : doc->passes)
        for (const std::string* e : {&pass.width, &pass.height})
            if (auto v = isf::evaluate(*e, vars); v && !std::isfinite(*v)) std::abort();
    (void)doc->kind();
    // The expression reader on the raw bytes too.
    (void)isf::evaluate(text, vars);
    return 0;
}
