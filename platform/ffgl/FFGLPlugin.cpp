/*
 * Loads one FFGL shared object, questions it through its single entry point, and turns the answers
 * into attribute dictionaries and a parameter list. Loading opens the file, finds the entry point
 * and then runs the description step, which must initialise the library before asking for
 * capabilities and parameters. The open library is held by a shared owner that deinitialises and
 * closes it, so a refusal at any stage cleans up just by dropping the object. The manager half
 * works out the search folders and loads their libraries one by one under the scan guard, keeping
 * those that load.
 */
#include "platform/ffgl/FFGLPlugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/basics/ScanGuard.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

const char* const FFGLPluginAttributeNameKey = "FFGLPluginAttributeName";
const char* const FFGLPluginAttributePathKey = "FFGLPluginAttributePath";
const char* const FFGLPluginAttributeIdentifierKey = "FFGLPluginAttributeIdentifier";
const char* const FFGLParameterAttributeTypeKey = "FFGLParameterAttributeType";
const char* const FFGLParameterAttributeNameKey = "FFGLParameterAttributeName";
const char* const FFGLParameterAttributeDefaultValueKey = "FFGLParameterAttributeDefaultValue";
const char* const FFGLParameterAttributeMinimumValueKey = "FFGLParameterAttributeMinimumValue";
const char* const FFGLParameterAttributeMaximumValueKey = "FFGLParameterAttributeMaximumValue";
const char* const FFGLParameterTypeNumber = "FFGLParameterTypeNumber";
const char* const FFGLParameterTypeBoolean = "FFGLParameterTypeBoolean";
const char* const FFGLParameterTypeEvent = "FFGLParameterTypeEvent";
const char* const FFGLParameterTypeString = "FFGLParameterTypeString";
const char* const FFGLParameterTypeImage = "FFGLParameterTypeImage";

struct FFGLPlugin::Library {
    void* handle = nullptr;
    FFPlugMainFunc main = nullptr;
    bool initialised = false;
    // Deinitialising runs code inside the library, so it must come before dlclose unmaps that
    // code. The flag is set only after FF_INITIALISE succeeded, which also means main is non-null
    // here; a library refused earlier is just closed.
    ~Library() {
        if (initialised) main(FF_DEINITIALISE, FFMixed{0}, nullptr);
        if (handle) dlclose(handle);
    }
};

namespace {

// A fixed-size text field: up to the first NUL, printable ASCII only; "" when broken.
std::string fieldText(const char* field, size_t size) {
    // The field may fill all its bytes with no terminator, so the scan is bounded by size as well
    // as by NUL. Trailing spaces go too: "Blur  " gives "Blur", and a field of spaces alone gives
    // "".
    size_t n = 0;
    while (n < size && field[n]) ++n;
    std::string out(field, n);
    for (unsigned char c : out)
        if (c < 0x20 || c > 0x7e) return "";
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// FFGL passes numeric parameter values as the bits of a float inside a 32-bit integer. Copying the
// bytes reinterprets them without breaking the aliasing rules; a cast would convert the integer's
// value instead.
float bitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const char* typeName(uint32_t ffType) {
    switch (ffType) {
        case FF_TYPE_BOOLEAN: return FFGLParameterTypeBoolean;
        case FF_TYPE_EVENT: return FFGLParameterTypeEvent;
        case FF_TYPE_TEXT: return FFGLParameterTypeString;
        // Any other type the plug-in reports is presented as a plain number, and describe() gives
        // it the matching 0...1 range.
        default: return FFGLParameterTypeNumber;
    }
}

}  // namespace

Ref<FFGLPlugin> FFGLPlugin::initWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    auto library = std::make_shared<Library>();
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not in the
    // middle of a later call. RTLD_LOCAL keeps one plug-in's symbols from satisfying another's.
    library->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
        const char* why = dlerror();
        KXLog("\t\terr: can't open %s (%s) in %s", path.c_str(), why ? why : "?", "initWithPath:");
        return nullptr;
    }
    library->main = reinterpret_cast<FFPlugMainFunc>(dlsym(library->handle, FF_ENTRY_POINT_NAME));
    if (!library->main) {
        KXLog("\t\terr: no FFGL entry point in %s in %s", path.c_str(), "initWithPath:");
        return nullptr;
    }
    // From here the plugin object shares ownership of the library. When describe() refuses,
    // returning drops both owners, and ~Library deinitialises if needed and closes the file.
    auto plugin = makeObject<FFGLPlugin>();
    plugin->library_ = library;
    plugin->path_ = path;
    if (!plugin->describe()) {
        KXLog("\t\terr: not a usable FFGL plug-in %s in %s", path.c_str(), "initWithPath:");
        return nullptr;
    }
    return plugin;
}

FFMixed FFGLPlugin::call(uint32_t code, FFMixed input, FFInstanceID instance) const {
    return library_->main(code, input, instance);
}

bool FFGLPlugin::describe() {
    // The order matters: the info block is read and checked first, so a file of the wrong version
    // or type is turned away without being initialised.
    FFMixed none{0};
    const auto* info = static_cast<const FFPluginInfoStruct*>(call(FF_GETINFO, none, nullptr).PointerValue);
    if (!info || info->APIMajorVersion < 1) return false;
    if (info->PluginType != FF_EFFECT && info->PluginType != FF_SOURCE) return false;
    const std::string name = fieldText(info->PluginName, sizeof info->PluginName);
    if (name.empty()) return false;
    type_ = FFGLPluginType(info->PluginType);
    if (call(FF_INITIALISE, none, nullptr).UIntValue != FF_SUCCESS) return false;
    // Set at once, because the checks below can still refuse the plug-in and ~Library must then
    // pair the successful initialise with a deinitialise.
    library_->initialised = true;
    if (call(FF_GETPLUGINCAPS, FFMixed{FF_CAP_PROCESSOPENGL}, nullptr).UIntValue != FF_SUPPORTED) return false;
    setTime_ = call(FF_GETPLUGINCAPS, FFMixed{FF_CAP_SETTIME}, nullptr).UIntValue == FF_SUPPORTED;

    attributes_ = Value::dictionary(
        {{FFGLPluginAttributeNameKey, name},
         {FFGLPluginAttributePathKey, path_},
         {FFGLPluginAttributeIdentifierKey, fieldText(info->PluginUniqueID, sizeof info->PluginUniqueID)}});

    const uint32_t count = call(FF_GETNUMPARAMETERS, none, nullptr).UIntValue;
    // Bounds the loop below, since the count comes from the plug-in.
    if (count > kMaxParameters) return false;
    std::set<std::string> keys;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* raw = static_cast<const char*>(call(FF_GETPARAMETERNAME, FFMixed{i}, nullptr).PointerValue);
        // The name is read as a field of at most 16 bytes, without relying on a terminator. A
        // missing, unprintable or repeated name is replaced by one made from the parameter number:
        // two parameters both called "Amount" at 0 and 1 become "Amount" and "param1".
        std::string key = raw ? fieldText(raw, 16) : "";
        if (key.empty() || keys.count(key)) key = "param" + std::to_string(i);
        keys.insert(key);
        Parameter p;
        p.key = key;
        // The number used in calls to the plug-in, kept apart from the key because the key may
        // have been made up above.
        p.index = int32_t(i);
        p.ffType = call(FF_GETPARAMETERTYPE, FFMixed{i}, nullptr).UIntValue;
        Value attrs = Value::dictionary(
            {{FFGLParameterAttributeTypeKey, typeName(p.ffType)}, {FFGLParameterAttributeNameKey, key}});
        const FFMixed def = call(FF_GETPARAMETERDEFAULT, FFMixed{i}, nullptr);
        if (p.ffType == FF_TYPE_TEXT) {
            const auto* text = static_cast<const char*>(def.PointerValue);
            // A text default arrives as a pointer into the plug-in's memory. It is copied here,
            // reading at most 4096 bytes in case no terminator follows.
            attrs.set(FFGLParameterAttributeDefaultValueKey, text ? std::string(text, strnlen(text, 4096)) : "");
        } else if (p.ffType == FF_TYPE_BOOLEAN || p.ffType == FF_TYPE_EVENT) {
            attrs.set(FFGLParameterAttributeDefaultValueKey, bitsToFloat(def.UIntValue) > 0.5f);
        } else {
            const float f = bitsToFloat(def.UIntValue);
            // The finite test must precede the clamp, because std::clamp hands a NaN back
            // unchanged. A default of 1.7 becomes 1.0, and NaN or infinity becomes 0.0.
            attrs.set(FFGLParameterAttributeDefaultValueKey, std::isfinite(f) ? std::clamp(double(f), 0.0, 1.0) : 0.0);
            attrs.set(FFGLParameterAttributeMinimumValueKey, 0.0);
            attrs.set(FFGLParameterAttributeMaximumValueKey, 1.0);
        }
        p.attributes = std::move(attrs);
        parameters_.push_back(std::move(p));
    }

    if (type_ == FFGLPluginTypeEffect) {
        const uint32_t maxInputs = call(FF_GETPLUGINCAPS, FFMixed{FF_CAP_MAXIMUMINPUTFRAMES}, nullptr).UIntValue;
        // An effect gets at least one input and at most kMaxInputs: a failed query or an answer of
        // 0 gives 1, and 9 gives 4. Sources skip this block, so their count stays 0.
        inputs_ = std::clamp<uint32_t>(maxInputs == FF_FAIL ? 1 : maxInputs, 1, kMaxInputs);
        for (uint32_t i = 0; i < inputs_; ++i) {
            Parameter p;
            p.key = i == 0 ? "inputImage" : "inputImage" + std::to_string(i + 1);
            // Image inputs share the key space with the plug-in's own parameters. A clash would
            // make lookups by key find the wrong entry, so the whole plug-in is refused. The
            // untouched index of -1 marks these entries as images for the renderer.
            if (keys.count(p.key)) return false;
            p.attributes = Value::dictionary(
                {{FFGLParameterAttributeTypeKey, FFGLParameterTypeImage}, {FFGLParameterAttributeNameKey, p.key}});
            parameters_.push_back(std::move(p));
        }
    }
    return true;
}

std::vector<std::string> FFGLPlugin::parameterKeys() const {
    std::vector<std::string> keys;
    for (const auto& p : parameters_) keys.push_back(p.key);
    return keys;
}

// The pointer refers into parameters_, which is filled only during describe(), so it holds as long
// as the plug-in does.
const FFGLPlugin::Parameter* FFGLPlugin::parameterForKey(const std::string& key) const {
    for (const auto& p : parameters_)
        if (p.key == key) return &p;
    return nullptr;
}

Value FFGLPlugin::attributesForParameterWithKey(const std::string& key) const {
    const Parameter* p = parameterForKey(key);
    return p ? p->attributes : Value();
}

std::vector<std::string> FFGLPluginManager::searchFolders() {
    std::vector<std::string> folders;
    if (const char* env = std::getenv("JEXO_FFGL_PATH"); env && *env) {
        std::string list = env;
        size_t start = 0;
        while (start <= list.size()) {
            // For the last item find() gives npos, which min() turns into the end of the list.
            // Empty items are dropped: "/a::/b" gives "/a" and "/b".
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        // A non-empty variable replaces the default folders entirely, even when it holds nothing
        // but colons and so yields no folder.
        return folders;
    }
    folders.push_back(paths::userFolder() + "/FFGL");
    for (const auto& f : paths::systemFolders()) folders.push_back(f + "/FFGL");
    return folders;
}

Ref<FFGLPluginManager> FFGLPluginManager::sharedManager() {
    // Never destroyed: the library's loading threads may read it while the process exits.
    static const auto* manager = new Ref<FFGLPluginManager>(managerWithFolders(searchFolders()));
    return *manager;
}

Ref<FFGLPluginManager> FFGLPluginManager::managerWithFolders(const std::vector<std::string>& folders) {
    auto manager = makeObject<FFGLPluginManager>();
    namespace fs = std::filesystem;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::string> files;
        // With the error code, a folder that is missing or can't be opened gives an empty range
        // here and doesn't throw.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec) && entry.path().extension() == ".so") files.push_back(entry.path().string());
        // Directory order is unspecified; sorting makes the load order, and so the order of
        // plugins_, repeatable.
        std::sort(files.begin(), files.end());
        // Loading runs the library's own code in this process: a library that crashed a launch
        // is left out of the next one.
        for (const auto& file : files) {
            if (scanguard::stopped()) break;
            if (scanguard::skips(file)) continue;
            // Lives to the end of this iteration, so it spans the whole load, including the
            // closing of a refused library.
            const scanguard::Reading reading(file);
            if (Ref<FFGLPlugin> plugin = FFGLPlugin::initWithPath(file)) manager->plugins_.push_back(plugin);
        }
    }
    return manager;
}
