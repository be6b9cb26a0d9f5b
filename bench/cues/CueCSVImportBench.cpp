// Import of cue-list CSV files of 30 000 records, as a spreadsheet writes them (Python's csv
// module in its Excel dialect makes each file at the start): every record a cue, its target one
// of many (a data source each, made by the import), values of every kind. Each run imports a
// file of its own into a new list, answering the confirmation, and times the whole import on the
// calling (main) thread: the file's read, the parse, the typing of values, the data sources and
// the cues loaded into the list.
//
// Prints the median and the worst run; the goal is at most 1 s for each run.
//
//   cue_csv_import_bench [--runs=5] [--rows=30000] [--targets=30000]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/plugins/cues/CueCSV.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "bench/BenchSupport.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

namespace {
// Seconds, targets and values of every kind the import types: numbers, indexes, booleans,
// colours, text and events; the seed makes each file differ.
const char* const kScript = R"PY(
import csv, random, sys
path, rows, targets, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(seed)
with open(path, 'w', newline='', encoding='utf-8') as f:
    w = csv.writer(f, dialect='excel')
    w.writerow(['Seconds', 'Target', 'Value', 'Title'])
    for i in range(rows):
        kind = i % 6
        value = ['%.3f' % rnd.random(), str(rnd.randint(2, 40)), str(rnd.randint(0, 1)),
                 '%.2f %.2f %.2f' % (rnd.random(), rnd.random(), rnd.random()), 'text %d' % rnd.randint(0, 99), ''][kind]
        w.writerow(['%.2f' % (i * 0.1 + rnd.random() * 0.05), 'Target %d' % (i % targets), value, 'Cue %d' % i])
)PY";
}  // namespace

int main(int argc, char** argv) {
    int runs = 5, rows = 30000, targets = 30000;
    if (!bench::readOptions(argc, argv, {{"--runs=", &runs, 1}, {"--rows=", &rows, 1}, {"--targets=", &targets, 1}},
                            "cue_csv_import_bench [--runs=5] [--rows=30000] [--targets=30000]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(argc, argv));
    (void)app;
    setAlertTestAnswer(kAlertDefaultReturn);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cue-csv-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string script = (folder / "make.py").string();
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs(kScript, f);
        std::fclose(f);
    }
    std::vector<std::string> files;
    for (int run = 0; run < runs; ++run) {
        files.push_back((folder / ("cues-" + std::to_string(run) + ".csv")).string());
        const std::string command = "python3 '" + script + "' '" + files.back() + "' " + std::to_string(rows) + " " +
                                    std::to_string(targets) + " " + std::to_string(run + 1);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "python3 made no CSV file\n");
            return 1;
        }
    }
    std::vector<double> seconds;
    size_t cues = 0, sources = 0;
    for (const std::string& file : files) {
        Ref<CuesPlugin> list = CuesPlugin::make();
        const auto start = std::chrono::steady_clock::now();
        bool imported = false;
        {
            logging::Capture quiet;
            if (const std::optional<std::string> text = cuecsv::readFile(file))
                imported = list->importCuesFromCSVText(*text);
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!imported) {
            std::fprintf(stderr, "%s was not imported\n", file.c_str());
            return 1;
        }
        cues = list->cues().size();
        sources = list->dataSources().size();
        list->prepareToBeDeleted();
    }
    std::filesystem::remove_all(folder);
    const double median = bench::quantile(seconds, 0.5), worst = bench::quantile(seconds, 1);
    std::printf(
        "cue CSV import, %d files of %d records (%zu cues, %zu data sources each): %.3f s (median), %.3f s (worst); "
        "goal: <= 1 s each: %s; load %s\n",
        runs, rows, cues, sources, median, worst, worst <= 1 ? "met" : "missed", bench::loadAverage().c_str());
    clearAlertTestAnswer();
    return 0;
}
