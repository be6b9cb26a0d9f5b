/*
 * Gives each mode's GLSL functions names built on a fresh ID, so that many modes fit in one
 * shader. createWithFragString draws the ID, derives the base name from it, and puts that name
 * into both the mode's text and the shared declaration template. The registry and the template are
 * each loaded once, at first use; seeding the registry creates a mode, which loads the template in
 * turn.
 */
#include "kits/glkit/GLSLCompMode.h"

#include <mutex>

#include "kits/glkit/GLKitResources.h"

namespace {
// Atomic, so modes made on several threads at once still get different IDs.
std::atomic<int64_t> nextUniqueID{0};

bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string withoutPathExtension(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot in a folder name or at the start of the last component is no extension: "v1.0/blend"
    // and ".fs" stay whole, "Addition.fs" becomes "Addition".
    if (dot == std::string::npos || dot <= componentStart) return name;
    return name.substr(0, dot);
}
}  // namespace

std::string GLSLCompModeReplaceAll(std::string text, const std::string& needle, const std::string& with) {
    // An empty needle would match without moving the search on, and the loop below would never
    // end.
    if (needle.empty()) return text;
    size_t at = text.find(needle);
    if (at == std::string::npos) return text;
    // Built in one pass: replacing in place moves the rest of the text at every occurrence.
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    // The search resumes after the match in the source text, so inserted text is not searched
    // again: "aaa" with "aa" replaced by "b" gives "ba".
    for (; at != std::string::npos; at = text.find(needle, from)) {
        out.append(text, from, at - from).append(with);
        from = at + needle.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// A failed read is remembered too, so the file is not tried again.
const std::optional<std::string>& GLSLCompModeFuncDecBaseString() {
    // Never torn down: a composition-mode scan may still read it while the process exits.
    static const auto* text = new std::optional<std::string>(glkit::readResource("GLSLCompModeFragFuncDec", ""));
    return *text;
}

Ref<MutLockDict<Ref<GLSLCompMode>>> GLSLCompModeResources() {
    // Never destroyed: a composition-mode scan may still read it while the process exits.
    static const auto* registry = new Ref<MutLockDict<Ref<GLSLCompMode>>>([] {
        auto dict = MutLockDict<Ref<GLSLCompMode>>::make();
        // If the file is missing, the registry starts out empty but usable.
        if (auto text = glkit::readResource("Addition", "fs")) {
            if (auto mode = GLSLCompMode::createWithFragString(*text, GLSLCompMode::kBuiltInModeName))
                dict->lockSetObject(mode, GLSLCompMode::kBuiltInModeName);
        }
        return dict;
    }());
    return *registry;
}

// "Soft Light (2).fs" with ID 7 gives "m7_Soft_Light_2"; a name with no usable character gives
// just "m7".
std::string GLSLCompMode::functionBaseNameFor(const std::string& name, int64_t uniqueID) {
    std::string cleaned;
    for (char c : withoutPathExtension(name)) {
        const char mapped = isIdentifierChar(c) ? c : '_';
        // Runs of '_' are joined: GLSL reserves names with two underscores in a row.
        if (mapped == '_' && (cleaned.empty() || cleaned.back() == '_')) continue;
        cleaned += mapped;
    }
    while (!cleaned.empty() && cleaned.back() == '_') cleaned.pop_back();
    std::string base = "m" + std::to_string(uniqueID);
    if (!cleaned.empty()) base += "_" + cleaned;
    return base;
}

Ref<GLSLCompMode> GLSLCompMode::createWithFragString(const std::string& fragString, const std::string& name) {
    if (fragString.empty() || name.empty()) return nullptr;
    auto mode = makeObject<GLSLCompMode>();
    mode->uniqueID_ = nextUniqueID.fetch_add(1);
    mode->name_ = name;
    mode->functionBaseName_ = functionBaseNameFor(name, mode->uniqueID_);
    const std::string& base = mode->functionBaseName_;
    // The longest name goes first, since "CompositeBottom" is also the start of
    // "CompositeBottomAndTop": the other order would leave "m0_AdditionBAndTop". The suffixes
    // BandT, B and T must match those the recipe steps append to the base name.
    std::string function = GLSLCompModeReplaceAll(fragString, "CompositeBottomAndTop", base + "BandT");
    function = GLSLCompModeReplaceAll(std::move(function), "CompositeBottom", base + "B");
    mode->function_ = GLSLCompModeReplaceAll(std::move(function), "CompositeTop", base + "T");
    if (const auto& declaration = GLSLCompModeFuncDecBaseString())
        mode->functionDeclaration_ = GLSLCompModeReplaceAll(*declaration, "XXXX", base);
    return mode;
}

Ref<GLSLCompMode> GLSLCompMode::initWithOriginalCompMode(const Ref<GLSLCompMode>& original) {
    if (!original) return nullptr;
    auto mode = makeObject<GLSLCompMode>();
    mode->name_ = original->name_;
    mode->functionBaseName_ = original->functionBaseName_;
    mode->function_ = original->function_;
    mode->functionDeclaration_ = original->functionDeclaration_;
    // The base name contains this ID, so a new one here would no longer fit the copied texts.
    mode->uniqueID_ = original->uniqueID_;
    return mode;
}

Ref<GLSLCompMode> GLSLCompMode::copy() const {
    // shared_from_this needs an object already owned by a Ref. The const cast only fits the
    // parameter type; the original is just read.
    auto self = std::static_pointer_cast<const GLSLCompMode>(shared_from_this());
    return initWithOriginalCompMode(std::const_pointer_cast<GLSLCompMode>(self));
}

std::string GLSLCompMode::description() const {
    return "<GLSLCompMode " + name_ + " #" + std::to_string(uniqueID_) + ">";
}
