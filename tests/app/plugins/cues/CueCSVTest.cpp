// Cue-list CSV files: the reader on tables of awkward text (quotes, CRLF, a BOM, embedded
// commas and line breaks, broken quoting, too many records), a file written by Python's csv
// module as a spreadsheet exports it, export then import giving the same cues, headers with
// their own beats and divisions, proposed data sources and Cancel.

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "app/plugins/cues/CueCSV.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/app/plugins/cues/FullscreenCanvas.h"
#include "tests/support/TestEnvironment.h"

namespace {
using Records = std::vector<std::vector<std::string>>;

struct CueCSVImport : ::testing::Test {
    void SetUp() override {
        list = CuesPlugin::make();
        setAlertTestAnswer(kAlertDefaultReturn);
    }
    void TearDown() override {
        clearAlertTestAnswer();
        list->prepareToBeDeleted();
    }
    std::vector<double> times() const {
        std::vector<double> out;
        for (auto& c : list->cues()) out.push_back(c->startTime());
        return out;
    }
    Ref<CuesPlugin> list;
};
}  // namespace

TEST(CueCSVReader, ReadsWhatSpreadsheetsWrite) {
    struct Case {
        const char* what;
        std::string text;
        Records records;
        std::vector<std::string> comments;
    } cases[] = {
        {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {}},
        {"CRLF and no last line break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}, {}},
        {"BOM",
         "\xEF\xBB\xBF"
         "a\n",
         {{"a"}},
         {}},
        {"quoted comma, quote, line break",
         "\"x, y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n",
         {{"x, y", "say \"hi\"", "two\r\nlines"}},
         {}},
        {"empty fields", ",,\n\"\",x\n", {{"", "", ""}, {"", "x"}}, {}},
        {"comments", "#name\r\na\n# more\n", {{"a"}}, {"name", " more"}},
        {"a # inside a record", "a,#b\n", {{"a", "#b"}}, {}},
        {"a quoted # at a line start", "\"#a\"\n", {{"#a"}}, {}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto doc = cuecsv::parse(c.text, &error);
        ASSERT_TRUE(doc) << c.what << ": " << error;
        EXPECT_EQ(doc->records, c.records) << c.what;
        EXPECT_EQ(doc->comments, c.comments) << c.what;
    }
    struct Bad {
        const char* what;
        std::string text;
    } bad[] = {
        {"unterminated quote", "a,\"b\n"},
        {"text after a closing quote", "\"a\"b,c\n"},
        {"too many fields", std::string(100, ',') + "\n"},
        {"UTF-16 with its byte-order mark", std::string("\xFF\xFE"
                                                        "a\0,\0b\0\n\0",
                                                        10)},
        {"binary", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& b : bad) {
        std::string error;
        EXPECT_FALSE(cuecsv::parse(b.text, &error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
    std::string million;
    million.reserve(4000000);
    for (int i = 0; i < 1000000; ++i) million += "1\n";
    EXPECT_FALSE(cuecsv::parse(million));
    // What the writer writes reads back.
    const std::vector<std::string> fields{"plain", "with, comma", "with \"quote\"", "two\nlines", "#hash", ""};
    auto back = cuecsv::parse(cuecsv::comment("one\ntwo") + cuecsv::record(fields));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->records, Records{fields});
    EXPECT_EQ(back->comments, (std::vector<std::string>{"one", "two"}));
    // A first field that begins with a byte-order mark reads back as it was, not as a mark.
    for (const std::string mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        const std::vector<std::string> first{mark + "x", "y"};
        auto again = cuecsv::parse(cuecsv::record(first));
        ASSERT_TRUE(again) << cuecsv::record(first);
        EXPECT_EQ(again->records, Records{first});
    }
}

TEST_F(CueCSVImport, AFileWrittenByPythonsCsvModule) {
    const std::string path = ::testing::TempDir() + "/cues-python-" + std::to_string(getpid()) + ".csv";
    const std::string script = ::testing::TempDir() + "/cues-python-" + std::to_string(getpid()) + ".py";
    {
        std::ofstream py(script);
        py << "import csv, sys\n"
              "with open(sys.argv[1], 'w', newline='', encoding='utf-8-sig') as f:\n"
              "    f.write('# made by a spreadsheet\\r\\n')\n"
              "    w = csv.writer(f)\n"
              "    w.writerow(['Seconds', 'Target', 'Value', 'Title', 'Locked'])\n"
              "    w.writerow(['1.5', 'Level', '0.25', 'Intro, part \"one\"', ''])\n"
              "    w.writerow(['3', 'Level', '7', 'two\\nlines', '1'])\n"
              "    w.writerow(['4', 'Label', 'some text', '', ''])\n"
              "    w.writerow(['5', 'Colour', '1 0 0', 'red', ''])\n"
              "    w.writerow(['6', '/', '2', 'Group', ''])\n"
              "    w.writerow(['6', 'Level', '0.5', 'm1', ''])\n"
              "    w.writerow(['6', 'Label', 'x', 'm2', ''])\n"
              "    w.writerow(['7', 'Flag', '0', '', ''])\n"
              "    w.writerow(['8', 'Go', '', '', ''])\n";
    }
    ASSERT_EQ(std::system(("python3 " + script + " " + path).c_str()), 0);
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_TRUE(list->importCuesFromCSVText(text.str()));
    EXPECT_EQ(times(), (std::vector<double>{1.5, 3, 4, 5, 6, 7, 8}));
    auto cues = list->cues();
    EXPECT_EQ(cues[0]->cueName(), "Intro, part \"one\"");
    EXPECT_EQ(cues[1]->cueName(), "two\nlines");
    EXPECT_TRUE(cues[1]->locked());
    ASSERT_TRUE(cues[4]->isGroup());
    EXPECT_EQ(cues[4]->subCueCount(), 2);
    EXPECT_EQ(cues[4]->subCueAtIndex(1)->stringValue(), "x");
    struct Want {
        const char* name;
        int64_t type;
    } wants[] = {{"Level", kCueTypeFloat},
                 {"Label", kCueTypeString},
                 {"Colour", kCueTypeColor},
                 {"Flag", kCueTypeBool},
                 {"Go", kCueTypeEvent}};
    for (const auto& w : wants) {
        auto ds = list->findDataSourceWithName(w.name);
        ASSERT_TRUE(ds) << w.name;
        EXPECT_EQ(ds->type(), w.type) << w.name;
    }
    EXPECT_EQ(cues[3]->colorValue(), (OSCColor{1, 0, 0, 1}));
    EXPECT_EQ(list->timeSignatureMode(), CueTimeSignatureMode::Seconds);
}

TEST_F(CueCSVImport, ExportThenImportGivesTheSameCues) {
    struct Case {
        CueTimeSignatureMode mode;
        const char* header;
    } cases[] = {{CueTimeSignatureMode::SMPTE, "SMPTE30,Target,Value,Title"},
                 {CueTimeSignatureMode::Seconds, "Seconds,Target,Value,Title"},
                 {CueTimeSignatureMode::Measures, "Measures 4:4,Target,Value,Title"},
                 {CueTimeSignatureMode::Beats, "Beats 4,Target,Value,Title"}};
    for (const auto& c : cases) {
        list->prepareToBeDeleted();
        list = CuesPlugin::make();
        list->setTimeSignatureMode(c.mode);
        auto g = list->createGroupForCues({list->cues()[3], list->cues()[4]});
        list->cuesArray()->lockRemoveObject(g->subCueAtIndex(0));
        list->cuesArray()->lockRemoveObject(g->subCueAtIndex(1));
        list->resortAndFilterCuesArray();
        const Value before = list->createLocalPresetSnapshot()["cues"];
        const std::string text = list->csvText();
        EXPECT_NE(text.find(c.header), std::string::npos) << text;
        // Twice: a round trip must not move the cues.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(list->importCuesFromCSVText(list->csvText()));
            const Value after = list->createLocalPresetSnapshot()["cues"];
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) {
                EXPECT_NEAR(after.at(i)["startTime1"].toDouble(), before.at(i)["startTime1"].toDouble(), 1e-5)
                    << int(c.mode) << " round " << round << " cue " << i;
                EXPECT_EQ(after.at(i)["numberValue"], before.at(i)["numberValue"]);
                EXPECT_EQ(after.at(i)["subCues"].size(), before.at(i)["subCues"].size());
            }
        }
    }
    // Times as the table writes them.
    list->setTimeSignatureMode(CueTimeSignatureMode::SMPTE);
    list->cues()[1]->setStartTime(3725.5);
    list->resortAndFilterCuesArray();
    EXPECT_NE(list->csvText().find("01:02:05:15,"), std::string::npos) << list->csvText();
}

TEST_F(CueCSVImport, HeadersCarryTheirOwnBeatsAndDivisions) {
    // The list has 4 beats and 4 divisions; the file's own 3 and 2 read its times.
    struct Case {
        const char* text;
        double want;
        int32_t beats, divisions;
    } cases[] = {
        {"Measures 3:2,Target,Value\n2:2:2,Level,0.5\n", 1 + 1.0 / 3 + 1.0 / 6, 3, 2},
        {"Beats 3,Target,Value\n5,Level,0.5\n", 4.0 / 3, 3, 4},
        {"SMPTE25,Target,Value\n00:00:01:05,Level,0.5\n", 1.2, 4, 4},
        // A rate left out reads at 30, one out of range at the nearest of 24 and 100.
        {"SMPTE,Target,Value\n00:00:01:15,Level,0.5\n", 1.5, 4, 4},
        {"SMPTE10,Target,Value\n00:00:01:12,Level,0.5\n", 1.5, 4, 4},
        {"SMPTE240,Target,Value\n00:00:01:50,Level,0.5\n", 1.5, 4, 4},
    };
    for (const auto& c : cases) {
        list->setClockBeatsPerMeasure(4);
        list->setClockDivisions(4);
        ASSERT_TRUE(list->importCuesFromCSVText(c.text)) << c.text;
        ASSERT_EQ(list->cues().size(), 1u);
        EXPECT_NEAR(list->cues()[0]->startTime(), c.want, 1e-5) << c.text;
        EXPECT_EQ(list->clockBeatsPerMeasure(), c.beats) << c.text;
        EXPECT_EQ(list->clockDivisions(), c.divisions) << c.text;
    }
    // A file without a time column: its records carry no time and the mode of the previous
    // file does not read them.
    ASSERT_TRUE(list->importCuesFromCSVText("Target,Value\nLevel,0.5\n"));
    EXPECT_EQ(list->cues()[0]->startTime(), 0);
}

TEST_F(CueCSVImport, BadFilesAndCancelChangeNothing) {
    const Value before = list->createLocalPresetSnapshot();
    struct Case {
        const char* what;
        std::string text;
        int answer;
        const char* log;
    } cases[] = {
        {"cancel", "Seconds,Target,Value\n1,New,0.5\n", kAlertAlternateReturn, "err: cancel import of 1 cues from CSV"},
        {"header only", "Seconds,Target,Value\n", kAlertDefaultReturn, "err: no cues found on CSV import"},
        {"broken quoting", "Seconds,Target,Value\n1,\"Level,0.5\n", kAlertDefaultReturn, "err: importCuesFromCSVText"},
        {"unfinished group", "Seconds,Target,Value\n1,/,5\n1,Level,0.5\n", kAlertDefaultReturn,
         "err: no cues found on CSV import"},
        {"unknown columns only, cancelled", "Foo,Bar\n1,2\n", kAlertAlternateReturn, "Replace existing cues"},
    };
    for (const auto& c : cases) {
        setAlertTestAnswer(c.answer);
        logging::Capture log;
        EXPECT_FALSE(list->importCuesFromCSVText(c.text)) << c.what;
        EXPECT_TRUE(log.contains(c.log)) << c.what;
        EXPECT_EQ(list->createLocalPresetSnapshot()["cues"], before["cues"]) << c.what;
        EXPECT_EQ(list->dataSources().size(), 1u) << c.what;
    }
    // Under a full-screen output no alert is shown: a file without cues is only logged, and a
    // file with cues is imported unasked (the answer set here would cancel it).
    {
        cuestest::FullscreenCanvas fullscreen;
        setAlertTestAnswer(kAlertAlternateReturn);
        logging::Capture log;
        EXPECT_FALSE(list->importCuesFromCSVText("Seconds,Target,Value\n"));
        EXPECT_TRUE(log.contains("err: no cues found on CSV import"));
        EXPECT_TRUE(list->importCuesFromCSVText("Seconds,Target,Value\n1,Level,0.5\n"));
        EXPECT_FALSE(log.contains("Could not find cues") || log.contains("Replace existing cues"));
        EXPECT_EQ(list->cues().size(), 1u);
    }
    // Nested groups are logged and the inner record becomes a member.
    setAlertTestAnswer(kAlertDefaultReturn);
    logging::Capture log;
    ASSERT_TRUE(list->importCuesFromCSVText("Seconds,Target,Value\n1,/,2\n1,/,3\n1,Level,0.5\n2,Level,1\n"));
    EXPECT_TRUE(log.contains("err: cue csv encountered group within a group at record index 3"));
    EXPECT_EQ(list->cues().size(), 2u);
}

// A file is refused before it is read when it is no regular file or larger than the cap, with an
// alert saying why; a line of commas is refused at the field past the cap, not after the line.
TEST_F(CueCSVImport, FilesTooLargeOrEndlessAreRefusedBeforeTheyAreRead) {
    const std::string folder = testenv::makeTempFolder("cuecsv");
    const std::string zero = folder + "/zero.csv", large = folder + "/large.csv", fifo = folder + "/fifo.csv";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    std::ofstream{large};
    ASSERT_EQ(::truncate(large.c_str(), off_t(cuecsv::kMaxFileBytes) + 1), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Value before = list->createLocalPresetSnapshot();
    const std::pair<std::string, const char*> cases[] = {
        {zero, "not a regular file"},
        {fifo, "not a regular file"},
        {large, "is too large (16 MB"},
    };
    for (const auto& [path, why] : cases) {
        logging::Capture log;
        list->importCuesFromTextFileAtPath(path);
        dispatch::drainMainQueue();
        EXPECT_TRUE(log.contains(why)) << path;
        EXPECT_EQ(list->createLocalPresetSnapshot()["cues"], before["cues"]) << path;
    }
    std::string error;
    EXPECT_FALSE(cuecsv::parse(std::string(cuecsv::kMaxFieldsPerRecord, ',') + "\n", &error));
    EXPECT_NE(error.find("fields in a record"), std::string::npos) << error;
}

// Records aimed at data sources the list has take their sources' types, the others propose new
// ones; the names are looked up once per import, not once per record (each record read every
// name before: 400 records against 200 sources read over 140 000 names).
TEST_F(CueCSVImport, ManyTargetsAreTypedByOneLookupOfTheNames) {
    const int kSources = 200;
    std::string text = "Seconds,Target,Value\n";
    std::vector<int64_t> wanted;
    for (int i = 0; i < kSources; ++i) {
        const int64_t type = i % 2 ? kCueTypeFloat : kCueTypeString;
        list->createDataSourceOfType(type, "Existing " + std::to_string(i));
        // "1" reads as a boolean; the source's own type wins.
        text += std::to_string(i) + ",Existing " + std::to_string(i) + ",1\n";
        wanted.push_back(type);
    }
    for (int i = 0; i < kSources; ++i) {
        text += std::to_string(kSources + i) + ",New " + std::to_string(i) + "," + (i % 2 ? "0.5" : "1") + "\n";
        wanted.push_back(i % 2 ? kCueTypeFloat : kCueTypeBool);
    }
    const size_t sources = list->dataSources().size();
    const size_t reads = CuesPlugin::dataSourceNameReads();
    ASSERT_TRUE(list->importCuesFromCSVText(text));
    const size_t read = CuesPlugin::dataSourceNameReads() - reads;
    const auto cues = list->cues();
    ASSERT_EQ(cues.size(), wanted.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i]->type(), wanted[i]) << *cues[i]->targetName();
        auto ds = list->findDataSourceWithName(*cues[i]->targetName());
        ASSERT_TRUE(ds) << *cues[i]->targetName();
        EXPECT_EQ(ds->type(), wanted[i]) << *cues[i]->targetName();
    }
    EXPECT_EQ(list->dataSources().size(), sources + kSources);
    EXPECT_LE(read, 3 * (sources + kSources)) << "names read by the import";
}

// A file that is no CSV text is refused with an alert that names it and says why, as a spreadsheet
// saving "Unicode text" writes it (Python's csv module, Excel dialect, UTF-16) or a file of
// binary data; the list keeps its cues.
TEST_F(CueCSVImport, UTF16AndBinaryFilesAreRefusedWithAnAlertNamingThem) {
    const std::string folder = testenv::makeTempFolder("cuecsv-refused");
    const std::string utf16 = folder + "/unicode text.csv", binary = folder + "/picture.csv";
    ASSERT_EQ(std::system(("python3 -c 'import csv, sys\n"
                           "with open(sys.argv[1], \"w\", newline=\"\", encoding=\"utf-16\") as f:\n"
                           "    w = csv.writer(f, dialect=\"excel\")\n"
                           "    w.writerow([\"Seconds\", \"Target\", \"Value\"])\n"
                           "    w.writerow([\"1\", \"Level\", \"0.5\"])' '" +
                           utf16 + "'")
                              .c_str()),
              0);
    {
        std::ofstream png(binary, std::ios::binary);
        png << std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20);
    }
    const Value before = list->createLocalPresetSnapshot();
    for (const std::string& path : {utf16, binary}) {
        logging::Capture log;
        list->importCuesFromTextFileAtPath(path);
        dispatch::drainMainQueue();
        EXPECT_TRUE(log.contains("alert \"Cannot import cues\": \"\"" + path +
                                 "\" is not imported: the file is not UTF-8 text (UTF-16 or binary data).\""))
            << path;
        EXPECT_EQ(list->createLocalPresetSnapshot()["cues"], before["cues"]) << path;
    }
}

// Data sources made in one go are named as one by one: each base's first free name, counted on
// from the names taken before and during the batch.
TEST_F(CueCSVImport, ManyDataSourcesAreNamedAsOneByOne) {
    using Wanted = std::vector<std::pair<int64_t, std::optional<std::string>>>;
    const Wanted wanted = {{kCueTypeFloat, std::nullopt}, {kCueTypeFloat, std::nullopt}, {kCueTypeNone, "Level"},
                           {kCueTypeNone, "Level"},       {kCueTypeNone, "Float 3"},     {kCueTypeNone, "Value"},
                           {kCueTypeNone, std::nullopt},  {kCueTypeNone, "a/b"},         {kCueTypeNone, "Level 1"}};
    std::vector<std::optional<std::string>> oneByOne, batch;
    for (const auto& [type, name] : wanted) oneByOne.push_back(list->createDataSourceOfType(type, name)->cueNodeName());
    Ref<CuesPlugin> other = CuesPlugin::make();
    for (const auto& ds : other->createDataSourcesOfTypes(wanted)) batch.push_back(ds->cueNodeName());
    other->prepareToBeDeleted();
    EXPECT_EQ(batch, oneByOne);
    EXPECT_EQ(oneByOne[3], "Level 1");
    EXPECT_EQ(oneByOne[8], "Level 1 1");
}

// A file's comments are logged one line each, escaped and cut short, repeats counted and the
// lines capped.
TEST_F(CueCSVImport, CommentsAreLoggedEscapedCappedAndCounted) {
    std::string text = "#tab\there\n";
    for (int i = 0; i < 1000; ++i) text += "# same\n";
    text += "#" + std::string(5000, 'x') + "\n";
    for (int i = 0; i < 100000; ++i) text += "# comment " + std::to_string(i) + "\n";
    text += "Seconds,Target,Value\n1,Level,0.5\n";
    logging::Capture log;
    ASSERT_TRUE(list->importCuesFromCSVText(text));
    EXPECT_TRUE(log.contains("comment: \u201ctab\\x09here\u201d"));
    EXPECT_TRUE(log.contains("comment: \u201c same\u201d (1000 times)"));
    EXPECT_TRUE(log.contains(std::string(200, 'x') + "...\u201d"));
    EXPECT_FALSE(log.contains(std::string(201, 'x')));
    EXPECT_TRUE(log.contains("Cue List CSV contained 99983 more comments"));
    EXPECT_LE(log.count("Cue List CSV contained"), 21u);
}

TEST_F(CueCSVImport, RecordsOfOneFaultAreLoggedAFewTimesThenCounted) {
    std::string text = "Seconds,Target,Value\n1,Level,0.5\n";
    for (int i = 0; i < 1000; ++i) text += "2,,0.5\n";
    logging::Capture log;
    ASSERT_TRUE(list->importCuesFromCSVText(text));
    EXPECT_EQ(log.count("err: no target for record number"), 3u);
    EXPECT_TRUE(log.contains("err: 997 more records without a target"));
}
