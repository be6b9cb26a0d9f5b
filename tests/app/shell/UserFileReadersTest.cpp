// Every reader of a file from a user's folders, a project or another process, walked with a FIFO,
// a link to /dev/zero and a 2 GB sparse file: each is refused at once, without blocking and without
// reading what it promises, and the reason says which it is (no regular file, or larger than the
// reader's bound). Readers that keep only a file's start read that start of the sparse file.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/effects/luts/KXCubeLUT.h"
#include "app/foundation/additions/DataAdditions.h"
#include "app/library/kinds/KXPDFFile.h"
#include "app/library/kinds/KXQCFile.h"
#include "app/outputs/csv/CSVParser.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/TouchOSCLayout.h"
#include "app/shell/preferences/ColorThemes.h"
#include "app/shell/reporting/ReportingSettings.h"
#include "platform/crash/CrashRecord.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"

namespace {
// What a reader made of a file: whether it gave a value, how many bytes of it when it keeps a
// start, and the reason of a refusal (its error or its log).
struct Outcome {
    bool read = false;
    size_t bytes = 0;
    std::string why;
};

struct Reader {
    const char* name;
    const char* extension;
    std::function<Outcome(const std::string&)> read;
    size_t keepsStart = 0;  // a reader of a file's start reads this much of the sparse file
};

Outcome withError(const std::function<bool(std::string*)>& read) {
    Outcome o;
    o.read = read(&o.why);
    return o;
}

Outcome fromLog(const std::function<bool()>& read) {
    logging::Capture log;
    Outcome o;
    o.read = read();
    for (const std::string& line : log.lines()) o.why += line + "\n";
    return o;
}

// A reader that only answers whether it read the file.
Outcome readOrRefused(bool read) { return {read, 0, read ? "" : "refused"}; }

Outcome start(const std::optional<std::string>& text) {
    Outcome o;
    o.read = text.has_value();
    o.bytes = text ? text->size() : 0;
    o.why = text ? "" : "not a regular file";
    return o;
}

const std::vector<Reader>& readers() {
    static const std::vector<Reader> list = {
        {"JSON layout", ".json",
         [](const std::string& p) {
             return withError([&](std::string* e) { return ControlSurfaceLayoutFile::readFile(p, e).has_value(); });
         }},
        {"TouchOSC layout", ".touchosc",
         [](const std::string& p) {
             return withError([&](std::string* e) { return tosc::readLayoutFile(p, e).has_value(); });
         }},
        {"cube LUT", ".cube",
         [](const std::string& p) { return fromLog([&] { return KXCubeLUT::initCubeLUTFromPath(p)->size() > 0; }); }},
        {"project", ".jexo5",
         [](const std::string& p) {
             return withError([&](std::string* e) { return plist::readFile(p, e).has_value(); });
         }},
        {"output layout CSV", ".csv",
         [](const std::string& p) { return readOrRefused(CSVParser::initWithContentsOfCSVFile(p, ',') != nullptr); }},
        {"colour theme", colorthemes::kExtension,
         [](const std::string& p) { return readOrRefused(colorthemes::readFile(p).has_value()); }},
        {"compressed data", ".gz",
         [](const std::string& p) { return readOrRefused(data::dataWithUncompressedContentsOfFile(p).has_value()); }},
        {"composition clip", ".qtz",
         [](const std::string& p) { return readOrRefused(!KXQCFile::compositionWithFile(p).isNull()); }},
        {"picture", ".png",
         [](const std::string& p) {
             return fromLog([&] { return ui::Image::imageWithContentsOfFile(p) != nullptr; });
         }},
        {"crash record", ".crash",
         [](const std::string& p) { return readOrRefused(crash::readRecord(p).has_value()); }},
        {"report attachment", ".log", [](const std::string& p) { return start(reporting::readFileStart(p, 4096)); },
         4096},
        {"text clip", ".txt",
         [](const std::string& p) {
             Ref<KXTextFile> text = KXTextFile::createWithPath(p);
             text->loadStringFromFilePath();
             return start(text->stringValue());
         },
         KXTextFile::kMaxTextBytes},
    };
    return list;
}
}  // namespace

TEST(UserFileReadersTest, EveryReaderRefusesAFIFOAnEndlessFileAndASparseOneAtOnce) {
    const std::string folder = testenv::makeTempFolder("hostile");
    for (const Reader& reader : readers()) {
        for (const hostilefiles::File& file : hostilefiles::make(folder, reader.name, reader.extension)) {
            SCOPED_TRACE(std::string(reader.name) + ", " + file.kind);
            const Outcome o = hostilefiles::attempt<Outcome>(file, [&] { return reader.read(file.path); });
            if (reader.keepsStart && file.kind == "2 GB sparse file") {
                EXPECT_TRUE(o.read);
                EXPECT_LE(o.bytes, reader.keepsStart) << "only the start is read";
                continue;
            }
            EXPECT_FALSE(o.read);
            // A reason that names the case: "not a regular file" or "too large (2 GB, at most ...)".
            if (o.why != "refused") {
                EXPECT_NE(o.why.find(file.why), std::string::npos) << o.why;
            }
        }
    }
}
