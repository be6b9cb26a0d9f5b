// Inputs that make many user-interface objects at once, each loaded and then torn down, with
// the time of each against the goal of at most 2 s:
//   - a control-surface JSON layout of a few button and slider grids (a few kilobytes that
//     make about 11 000 items), read and loaded as "Import JSON" does;
//   - a small TouchOSC layout (a zip of one page of multi-toggles and multi-faders), read and
//     loaded as its import panel does;
//   - a project of 1 000 layers, opened through the project file manager.
// Each line says "met" or "missed". With --save-project=PATH the project of layers is also kept
// there (for `startup_bench --project=PATH`, which opens it through the application's launch).
//   object_count_bench [--grids=8] [--layers=1000] [--save-project=PATH]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/elements/grids/GridElements.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/TouchOSCLayout.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/layers/Layer.h"
#include "app/uiviews/groups/CellGroup.h"
#include "bench/BenchSupport.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"

namespace {
// Builds three large inputs, then times loading and tearing down each one. The helpers make the
// inputs in memory: a zip writer and an XML builder for the TouchOSC layout, and a throwaway
// control surface that is exported as JSON. main sets up a temporary home and the application
// once, then runs the cases one after another in blocks of their own, so the objects of one are
// gone before the next starts. Inputs are made before the clock starts, and the main queue is
// drained inside each tear-down time, so deferred work counts. This limit applies to load and
// tear-down separately.
constexpr double kGoalSeconds = 2.0;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Both times must keep within the goal on their own: 1.9 s and 1.9 s is met, 2.1 s and 0.1 s is
// missed. The verdict is only printed; a miss does not change the exit status.
void report(const char* what, double load, double teardown) {
    std::printf("%-44s load %7.3f s, tear-down %7.3f s (goal <= %.0f s each): %s\n", what, load, teardown, kGoalSeconds,
                load <= kGoalSeconds && teardown <= kGoalSeconds ? "met" : "missed");
}

// The checksum zip entries carry, worked out bit by bit without a table. Empty input gives 0,
// since the start value is inverted again at the end.
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The subtraction turns the low bit into a mask: 1 becomes 0xFFFFFFFF and applies the
        // polynomial, 0 becomes 0 and leaves only the shift.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of one stored entry.
std::string storedZip(const std::string& name, const std::string& data) {
    // Appends the low `bytes` bytes of v, lowest first, as zip fields are stored: 0x04034b50 in 4
    // bytes comes out as 50 4B 03 04.
    auto le = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // The format's plain fields hold 32 bits for the size and 16 for the name's length, so data
    // must stay under 4 GiB and the name under 64 KiB.
    const uint32_t crc = crc32(data), size = uint32_t(data.size()), nameSize = uint32_t(name.size());
    std::string zip;
    // Local header: signature, version needed, flags, method 0 (stored), then time and date left
    // at zero.
    le(zip, 0x04034b50, 4), le(zip, 20, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 2);
    // Stored data is not compressed, so the compressed and the plain size are the same number. The
    // last field says that no extra data follows the name.
    le(zip, crc, 4), le(zip, size, 4), le(zip, size, 4), le(zip, nameSize, 2), le(zip, 0, 2);
    zip += name + data;
    // Where the central directory starts, which the end record must repeat. For "index.xml" it is
    // the 30-byte header, 9 bytes of name and the data: 39 + data.size().
    const uint32_t central = uint32_t(zip.size());
    // The directory entry repeats the local header's values. Its last field, the offset of that
    // header, is 0 because the only entry starts the archive.
    le(zip, 0x02014b50, 4), le(zip, 20, 2), le(zip, 20, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 2);
    le(zip, 0, 2), le(zip, crc, 4), le(zip, size, 4), le(zip, size, 4), le(zip, nameSize, 2), le(zip, 0, 2);
    le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 4), le(zip, 0, 4);
    zip += name;
    // Taken before the end record is appended, so it covers the directory alone: 46 bytes and the
    // name, 55 for "index.xml".
    const uint32_t centralSize = uint32_t(zip.size()) - central;
    // End record: disk numbers 0, one entry on this disk and one in total, then the directory's
    // size and offset and an empty comment.
    le(zip, 0x06054b50, 4), le(zip, 0, 2), le(zip, 0, 2), le(zip, 1, 2), le(zip, 1, 2);
    le(zip, centralSize, 4), le(zip, central, 4), le(zip, 0, 2);
    return zip;
}

// Control and page names are written in base64 in the layout's XML.
std::string b64(const std::string& text) { return base64::encode(Value::Data(text.begin(), text.end())); }

// One page: multi-toggles of 32 x 32 and multi-faders of 64, `grids` of each.
std::string touchOSCXml(int grids) {
    std::string controls;
    for (int i = 0; i < grids; ++i) {
        // Rows are 110 apart for controls 100 high, so they do not overlap: y is 10, 120, 230 and
        // so on. The faders start at x = 120, clear of the toggles, which end at 110.
        const std::string y = std::to_string(10 + 110 * i);
        controls += "<control name=\"" + b64("mt" + std::to_string(i)) + "\" type=\"multitoggle\" x=\"10\" y=\"" + y +
                    "\" w=\"100\" h=\"100\" scalef=\"0.0\" scalet=\"1.0\" number_x=\"32\" number_y=\"32\" "
                    "ex_mode=\"false\"></control>";
        controls += "<control name=\"" + b64("mf" + std::to_string(i)) + "\" type=\"multifaderh\" x=\"120\" y=\"" + y +
                    "\" w=\"100\" h=\"100\" scalef=\"0.0\" scalet=\"1.0\" number=\"64\"></control>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><layout version=\"16\" mode=\"0\" orientation=\"vertical\">"
           "<tabpage name=\"" +
           b64("1") + "\" scalef=\"0.0\" scalet=\"1.0\">" + controls + "</tabpage></layout>";
}

// The JSON text of a surface of `grids` button grids of 32 x 32 and as many slider grids of 64.
std::string gridLayoutText(int grids) {
    // This surface exists only to be exported. Going through the real elements keeps the text in
    // the form the loader reads, and the surface is torn down before returning, so the timed load
    // starts from a fresh one.
    Ref<ControlSurface> source = ControlSurface::make();
    const Ref<ControlSurfaceView>& view = source->controlSurfaceView();
    for (int i = 0; i < grids; ++i) {
        // Creation may give no key, in which case the grid is left out. The snapshot names only
        // the cell count, and the export below then writes out the element.
        if (auto key = view->createItemOfKind("MultiButtonElement", "buttons" + std::to_string(i)))
            std::dynamic_pointer_cast<MultiButtonElement>(view->elementForKey(*key))
                ->loadSnapshot(
                    Value::dictionary({{"mbg", Value::dictionary({{"btnCount", CellGroup::sizeString({32, 32})}})}}));
        if (auto key = view->createItemOfKind("MultiSliderElement", "sliders" + std::to_string(i)))
            std::dynamic_pointer_cast<MultiSliderElement>(view->elementForKey(*key))
                ->loadSnapshot(
                    Value::dictionary({{"msg", Value::dictionary({{"sldrCount", CellGroup::sizeString({1, 64})}})}}));
    }
    std::string text = ControlSurfaceLayoutFile::text(view->createLocalPresetSnapshot());
    source->prepareToBeDeleted();
    return text;
}

// Counts the cells of button and slider grids; other elements add nothing. The printed figure
// shows whether the load really made the grids: 8 of each kind give 8 x (1024 + 64) = 8704.
size_t cellsOf(const ControlSurfaceView& view) {
    size_t cells = 0;
    for (const std::string& key : view.keys()) {
        if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(view.elementForKey(key)))
            cells += size_t(b->mbg()->counts().cells());
        else if (auto s = std::dynamic_pointer_cast<MultiSliderElement>(view.elementForKey(key)))
            cells += size_t(s->msg()->counts().cells());
    }
    return cells;
}
}  // namespace

int main(int argc, char** argv) {
    int grids = 8, layers = 1000;
    std::string savePath;
    // readOptions is given integer options here, so the one that takes a path is picked out first
    // and the others are passed on. The program's name stays at the front, as in argv.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--save-project=", 15) == 0)
            savePath = argv[i] + 15;
        else
            rest.push_back(argv[i]);
    }
    if (!bench::readOptions(int(rest.size()), rest.data(), {{"--grids=", &grids, 1}, {"--layers=", &layers, 1}},
                            "object_count_bench [--grids=8] [--layers=1000] [--save-project=PATH]"))
        return 2;
    char home[] = "/tmp/object-count-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    // Set before the application starts, so the run works in its own folder and not in the user's.
    setenv("JEXO_HOME", home, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int uiArgc = 1;
    ui::Application::initialize(uiArgc, argv);
    setAlertTestAnswer(kAlertDefaultReturn);
    auto querySpace = OSCAddressSpace::make();
    // The closure holds its own reference, which keeps the address space alive until the reset at
    // the end of main.
    ControlSurface::oscQueryAddressSpace.install([querySpace] { return querySpace; });

    {
        const std::string text = gridLayoutText(grids);
        Ref<ControlSurface> surface = ControlSurface::make();
        // Parsing, sanitizing and loading are all timed; making the text is not.
        auto t = std::chrono::steady_clock::now();
        std::optional<Value> layout = ControlSurfaceLayoutFile::parse(text);
        if (!layout) return 1;
        surface->controlSurfaceView()->loadLocalPresetSnapshot(ControlSurfaceLayoutFile::sanitize(*layout));
        const double load = seconds(t);
        // Counted between the two timings, so that it adds to neither.
        const size_t cells = cellsOf(*surface->controlSurfaceView());
        t = std::chrono::steady_clock::now();
        surface->prepareToBeDeleted();
        surface.reset();
        // Draining the queue before the time is read makes deferred clean-up part of the
        // tear-down.
        dispatch::drainMainQueue();
        char what[96];
        std::snprintf(what, sizeof what, "JSON layout, %zu bytes, %zu grid cells", text.size(), cells);
        report(what, load, seconds(t));
    }
    {
        const std::string zip = storedZip("index.xml", touchOSCXml(grids));
        const std::string path = std::string(home) + "/grids.touchosc";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(path, std::ios::binary) << zip;
        Ref<ControlSurface> surface = ControlSurface::make();
        auto t = std::chrono::steady_clock::now();
        std::string error;
        std::optional<Value> dict = tosc::readLayoutFile(path, &error);
        const std::vector<std::string> pages = dict ? tosc::pageKeys(*dict) : std::vector<std::string>{};
        // Covers both a failed read and a layout without pages.
        if (pages.empty()) {
            std::fprintf(stderr, "the TouchOSC layout is not read: %s\n", error.c_str());
            return 1;
        }
        // as_const selects the read-only lookup, so this cannot add keys to the layout. The
        // reference points into *dict, which must stay unchanged while page is used.
        const Value& page = std::as_const(*dict)["layout"][pages.front()];
        surface->controlSurfaceView()->loadTouchOSCDict(page, page["name"].asString(), true, false, false, "");
        const double load = seconds(t);
        const size_t cells = cellsOf(*surface->controlSurfaceView());
        t = std::chrono::steady_clock::now();
        surface->prepareToBeDeleted();
        surface.reset();
        dispatch::drainMainQueue();
        char what[96];
        std::snprintf(what, sizeof what, "TouchOSC zip, %zu bytes, %zu grid cells", zip.size(), cells);
        report(what, load, seconds(t));
    }
    {
        UserDefaults::standard().setObject("displayDrivenRenderer", false);
        Canvas::initialize();
        Ref<Canvas> canvas = Canvas::mainCanvas();
        Ref<ProjLayers> layerList = ProjLayers::make();
        Ref<ProjPlugins> pluginList = ProjPlugins::make();
        ProjectFileManager::registerStandardSections();
        Ref<ProjectFileManager> manager = ProjectFileManager::mainInstance();
        manager->newProject();
        // Every layer named: a name something else holds already is passed over, else the
        // project would keep an unnamed layer that its open leaves out.
        int made = 0;
        // The bound ends the search if names keep being refused: 1000 layers allow 2016 tries.
        for (int n = 1; made < layers && n <= 2 * layers + 16; ++n) {
            Ref<Layer> layer = Layer::create();
            if (!layer->setLayerName("Layer " + std::to_string(n))) {
                layer->prepareToBeDeleted();
                continue;
            }
            canvas->insertLayers({layer}, 0, nullptr);
            ++made;
        }
        // With fewer layers the time would belong to a smaller project than the printed line
        // claims.
        if (made < layers) return 1;
        const std::string path = std::string(home) + "/Layers.jexo5";
        if (!manager->saveProject(path)) return 1;
        if (!savePath.empty()) {
            // With an error code the copy does not throw; a failure is only reported, and the
            // measurement goes on.
            std::error_code copyError;
            std::filesystem::copy_file(path, savePath, std::filesystem::copy_options::overwrite_existing, copyError);
            if (copyError) std::fprintf(stderr, "could not keep the project at %s\n", savePath.c_str());
        }
        // Clears the layers just made and finishes their clean-up, so the timed open starts from
        // an empty project and does not pay for it.
        manager->newProject();
        dispatch::drainMainQueue();
        auto t = std::chrono::steady_clock::now();
        if (!manager->openProject(path)) return 1;
        // Work that opening leaves on the main queue belongs to the load time.
        dispatch::drainMainQueue();
        const double load = seconds(t);
        t = std::chrono::steady_clock::now();
        // Replacing the project with an empty one is the tear-down being timed here.
        manager->newProject();
        dispatch::drainMainQueue();
        char what[96];
        std::snprintf(what, sizeof what, "project of %d layers", layers);
        report(what, load, seconds(t));
        pluginList->deleteAllPlugins();
        layerList->prepareToBeDeleted();
        ProjectFileManager::tearDown();
    }
    // Drops the closure and its reference to the address space before the application shuts down.
    ControlSurface::oscQueryAddressSpace.reset();
    ui::Application::shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
