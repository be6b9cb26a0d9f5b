#pragma once
// One FFGL plug-in file: a shared object with the FFGL entry point, opened with dlopen and
// asked for its name, type, capabilities and parameters. A file that is not a shared object,
// has no entry point, or answers with a broken description is refused (nullptr and a log line).
//
// Parameters are described by attribute dictionaries keyed by the constants below. Effects get
// one image parameter per input frame ("inputImage", "inputImage2", ...) after the plug-in's
// own parameters.

#include <memory>
#include <string>
#include <vector>

#include "platform/ffgl/FFGL.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// Plug-in attribute keys.
extern const char* const FFGLPluginAttributeNameKey;
extern const char* const FFGLPluginAttributePathKey;
extern const char* const FFGLPluginAttributeIdentifierKey;
// Parameter attribute keys and types.
extern const char* const FFGLParameterAttributeTypeKey;
extern const char* const FFGLParameterAttributeNameKey;
extern const char* const FFGLParameterAttributeDefaultValueKey;
extern const char* const FFGLParameterAttributeMinimumValueKey;
extern const char* const FFGLParameterAttributeMaximumValueKey;
extern const char* const FFGLParameterTypeNumber;
extern const char* const FFGLParameterTypeBoolean;
extern const char* const FFGLParameterTypeEvent;
extern const char* const FFGLParameterTypeString;
extern const char* const FFGLParameterTypeImage;

enum FFGLPluginType : int32_t { FFGLPluginTypeEffect = FF_EFFECT, FFGLPluginTypeSource = FF_SOURCE };
// 0: processes CPU memory; 1: renders with GL. Every plug-in of this host renders with GL.
enum FFGLPluginMode : int32_t { FFGLPluginModeCPU = 0, FFGLPluginModeGPU = 1 };

class FFGLPlugin : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr uint32_t kMaxParameters = 64;
    static constexpr uint32_t kMaxInputs = 4;

    struct Parameter {
        std::string key;
        int32_t index = -1;   // the plug-in's parameter number; -1 for image inputs
        uint32_t ffType = 0;  // FF_TYPE_...
        Value attributes;
    };

    static Ref<FFGLPlugin> initWithPath(const std::string& path);

    const std::string& path() const { return path_; }
    FFGLPluginType type() const { return type_; }
    FFGLPluginMode mode() const { return FFGLPluginModeGPU; }
    // Name, path and identifier.
    const Value& attributes() const { return attributes_; }
    std::vector<std::string> parameterKeys() const;
    // Null for an unknown key.
    Value attributesForParameterWithKey(const std::string& key) const;
    const Parameter* parameterForKey(const std::string& key) const;
    const std::vector<Parameter>& parameters() const { return parameters_; }
    uint32_t imageInputCount() const { return inputs_; }
    bool supportsSetTime() const { return setTime_; }

    // The entry point (valid while the plug-in lives).
    FFMixed call(uint32_t code, FFMixed input, FFInstanceID instance) const;

protected:
    FFGLPlugin() = default;

private:
    struct Library;
    bool describe();

    std::shared_ptr<Library> library_;
    std::string path_;
    FFGLPluginType type_ = FFGLPluginTypeEffect;
    Value attributes_;
    std::vector<Parameter> parameters_;
    uint32_t inputs_ = 0;
    bool setTime_ = false;
};

// Finds the plug-ins of the search folders, once.
class FFGLPluginManager : public Object {
    friend struct ::ObjectFactory;

public:
    // Folders of JEXO_FFGL_PATH (colon-separated) or, without it, "FFGL" in the user and system
    // folders. Scanned on first use.
    static Ref<FFGLPluginManager> sharedManager();
    // Scans the folders now: every "*.so" file, in name order within a folder, each loaded under
    // the scan guard (a library whose loading crashed a run is left out while it is unchanged);
    // a quit stops the scan.
    static Ref<FFGLPluginManager> managerWithFolders(const std::vector<std::string>& folders);
    static std::vector<std::string> searchFolders();

    const std::vector<Ref<FFGLPlugin>>& plugins() const { return plugins_; }

protected:
    FFGLPluginManager() = default;

private:
    std::vector<Ref<FFGLPlugin>> plugins_;
};
