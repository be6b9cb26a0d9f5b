// Paths of missing media as project files store them, and of files found elsewhere: three
// lines (the missing path, the found path, a sibling's missing path). A sibling's new place
// is always an absolute, normal path (no component climbs), never the found file's, and a
// name goes into a query as a literal.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/filebrowser/RelinkRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(3);
    size_t at = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && at < 2) {
            ++at;
            continue;
        }
        lines[at] += char(data[i]);
    }
    const std::string& oldPath = lines[0];
    const std::string& newPath = lines[1];
    const std::string& sibling = lines[2];
    if (std::optional<std::string> moved = relinkrules::relatedPath(oldPath, newPath, sibling)) {
        if (moved->empty() || moved->front() != '/' || moved->find("/../") != std::string::npos ||
            moved->find("//") != std::string::npos)
            std::abort();
        if (relinkrules::normalPath(*moved) != moved) std::abort();
        // The sibling never lands on the found file itself.
        if (*moved == relinkrules::normalPath(newPath)) std::abort();
    }
    // An escaped name never ends a quoted string early: every quote is escaped.
    const std::string escaped = relinkrules::escapeQueryText(sibling);
    bool escapedNext = false;
    for (char c : escaped) {
        if (escapedNext) {
            escapedNext = false;
            continue;
        }
        if (c == '\\') {
            escapedNext = true;
            continue;
        }
        if (c == '"' || c == '*' || c == '?') std::abort();
    }
    if (escapedNext) std::abort();
    std::vector<relinkrules::Candidate> found{{newPath, true, true}, {sibling, false, true}};
    relinkrules::Decision d = relinkrules::decideByName(oldPath, found, true);
    if (d.choice == relinkrules::Choice::Take &&
        !relinkrules::equalIgnoringCase(relinkrules::lastComponent(found[d.index].path),
                                        relinkrules::lastComponent(oldPath)))
        std::abort();
    return 0;
}
