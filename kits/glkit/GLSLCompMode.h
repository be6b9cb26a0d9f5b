#pragma once
// A composition mode: how one layer combines with what lies beneath it. Its GLSL text defines
// three functions, CompositeBottomAndTop(vec4 bottom, vec4 top), CompositeBottom(vec4 bottom)
// (where the layer has no pixel) and CompositeTop(vec4 top) (the first layer); the mode
// renames them after a base name unique to the mode, so the functions of many modes can sit
// side by side in one fragment shader. Immutable once made; a copy keeps the unique ID, so
// the recipe cache treats both as one mode.
//
// The registry GLSLCompModeResources() maps mode names ("Addition.fs") to modes; it is seeded
// with the kit's built-in "Addition.fs" and refilled by the asset library.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/basics/MutLockDict.h"
#include "platform/foundation/Object.h"

class GLSLCompMode : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kBuiltInModeName = "Addition.fs";

    // nullptr for an empty text or name.
    static Ref<GLSLCompMode> createWithFragString(const std::string& fragString, const std::string& name);
    static Ref<GLSLCompMode> initWithFragString(const std::string& fragString, const std::string& name) {
        return createWithFragString(fragString, name);
    }
    // A copy of every field, the unique ID included; nullptr for nullptr.
    static Ref<GLSLCompMode> initWithOriginalCompMode(const Ref<GLSLCompMode>& original);
    Ref<GLSLCompMode> copy() const;

    // The base name of a mode name: the name without its extension, every character outside
    // [A-Za-z0-9_] turned into '_' (runs joined, none at either end), after the prefix
    // "m<uniqueID>_", so it is a legal GLSL identifier that no other mode has.
    static std::string functionBaseNameFor(const std::string& name, int64_t uniqueID);

    const std::string& name() const { return name_; }
    const std::string& functionBaseName() const { return functionBaseName_; }
    const std::string& function() const { return function_; }
    // Nothing when the kit's declaration template is missing.
    const std::optional<std::string>& functionDeclaration() const { return functionDeclaration_; }
    int64_t uniqueID() const { return uniqueID_; }

    std::string description() const override;

protected:
    GLSLCompMode() = default;

private:
    std::string name_;
    std::string functionBaseName_;
    std::string function_;
    std::optional<std::string> functionDeclaration_;
    int64_t uniqueID_ = 0;
};

// The registry of modes by name, made and seeded at first use.
Ref<MutLockDict<Ref<GLSLCompMode>>> GLSLCompModeResources();
// The function-declaration template (placeholder "XXXX"), or nothing when it is missing.
const std::optional<std::string>& GLSLCompModeFuncDecBaseString();
// Every "needle" in text replaced by "with".
std::string GLSLCompModeReplaceAll(std::string text, const std::string& needle, const std::string& with);
