#pragma once
// A composition-scene file (".qtz": a property list, binary or XML) read for what a host shows of
// it: its published inputs in the composition's order, its published outputs, its name and what
// it is made for. Nothing here renders it.
//
// The layout read (the user guide, "Writing a composition-scene file by hand", gives it to users):
//   {"name": display name (else the file name without extension),
//    "protocols": [strings; one ending in "MusicVisualizer", "Transition" or "CompositionMode"
//                  (ignoring case) marks the composition as one],
//    "rootPatch": {"nodes": [{"uid": string, "ports": {port name: port}}],
//                  "publishedInputPorts": [port], "publishedOutputPorts": [port]}}
// A published port is a dictionary with "key" and the port's fields ("portClass", "name",
// "defaultVal", "inputMin", "inputMax", "indexLabels"), or one that names a node's port with
// "node" (its uid) and "port"; a node's port may itself forward to another node's port, and the
// fields of the published entry win over those it reaches.
//
// Bad input opens with what could be read and one log line per composition: a file that is no
// readable property list, larger than kMaxFileBytes or nested deeper than the reader allows has
// no ports; ports past kMaxPorts are dropped; a port without a key or a class, with a key seen
// before, or whose forwarding runs in a circle or deeper than kMaxForwards is left out; fields of
// the wrong type are dropped.
//
// Published ports that reach the same fields share one description, and one list of labels serves
// every port that reaches it, so a small file naming one node's port many times stays small. What
// the ports hold in all (each port, its text and its labels) is bounded by kMaxPortBytes: the
// ports past it are left out.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bufferpool/CompositionLimits.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXQCComposition : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxFileBytes = compositionlimits::kMaxFileBytes;
    static constexpr size_t kMaxPorts = compositionlimits::kMaxPorts;
    static constexpr size_t kMaxForwards = 64;
    static constexpr size_t kMaxIndexLabels = 4096;
    // What the ports of one file may hold in all: each port, each label and their text count
    // about the bytes they take; a shared description or list of labels counts once.
    static constexpr size_t kMaxPortBytes = size_t(16) << 20;

    // A published port's fields, those of the right types (null or empty where not given).
    struct Port {
        std::string portClass;
        std::string name;
        Value defaultVal;  // a number or a bool; a string; a colour's "red", "green", "blue", "alpha"
        Value inputMin, inputMax;
        // nullptr when the port gives none; shared by every port that reaches the same list.
        std::shared_ptr<const std::vector<std::string>> indexLabels;
    };
    using PortRef = std::shared_ptr<const Port>;

    // The composition of a file; nullptr for a path that is no readable file (logged).
    static Ref<KXQCComposition> initWithFile(const std::string& path);
    // The composition of a file's contents (bytes of a property list); never nullptr.
    static Ref<KXQCComposition> initWithData(const std::string& path, const Value::Data& bytes);
    // A ".qtz" regular file (ignoring case) no larger than kMaxFileBytes whose first bytes are
    // those of a binary or an XML property list.
    static bool pathLooksLikeALegitComposition(const std::string& path);

    // The text with control characters written as "\xNN", for a log line or a title.
    static std::string printable(std::string_view text);

    // Key tests a host uses to place the images and values of its use.
    static bool denotesFXInput(const std::string& key);
    static bool denotesCompositionTopImage(const std::string& key);
    static bool denotesCompositionBottomImage(const std::string& key);
    static bool denotesCompositionOpacity(const std::string& key);
    static bool denotesIMGFileInput(const std::string& key);
    static bool denotesTXTFileInput(const std::string& key);

    const std::string& filePath() const { return path_; }
    // Its control characters escaped (see printable).
    const std::string& compositionName() const { return name_; }
    // The published input of that key; an empty port (no class) when there is none.
    const Port& inputPort(const std::string& key) const;
    bool hasInput(const std::string& key) const { return inputs_.count(key) > 0; }
    const std::vector<std::string>& inputKeys() const { return inputKeys_; }
    const Port& outputPort(const std::string& key) const;
    bool hasOutput(const std::string& key) const { return outputs_.count(key) > 0; }
    const std::vector<std::string>& outputKeys() const { return outputKeys_; }
    bool isMusicVisualizer() const { return musicVisualizer_; }
    bool isTransitionMode() const { return transition_; }
    // Marked so, or with a foreground and a background image input.
    bool isCompositionMode() const { return compositionMode_; }
    // An image input that takes an effect's frame.
    bool hasFXInput() const { return fxInput_; }
    // A text style (a string input taking the text) and an image style (a string input taking the
    // picture's path).
    bool isTXTSrc() const { return txtSrc_; }
    bool isIMGSrc() const { return imgSrc_; }
    // Why the file opened with less than it holds (empty when all was read).
    const std::string& problem() const { return problem_; }

protected:
    KXQCComposition() = default;

private:
    struct Reading;
    void read(const Value& root);
    void readPorts(const Value& list, Reading& reading, std::map<std::string, PortRef>& ports,
                   std::vector<std::string>& keys);
    void note(const std::string& problem);

    std::string path_;
    std::string name_;
    std::map<std::string, PortRef> inputs_;
    std::vector<std::string> inputKeys_;
    std::map<std::string, PortRef> outputs_;
    std::vector<std::string> outputKeys_;
    bool musicVisualizer_ = false, transition_ = false, compositionMode_ = false, fxInput_ = false, txtSrc_ = false,
         imgSrc_ = false;
    std::string problem_;
    size_t dropped_ = 0;
};
