#pragma once
// A Vuo composition file (Graphviz text) read for its published ports, without the Vuo
// compiler: the "PublishedInputs" and "PublishedOutputs" lines name the ports in their labels
// and give each one's type, suggested range, step and default as attributes. From the ports the
// composition learns what it can be used as (its protocol bits) and which ports the runner
// drives itself (width, height, time, the image in and out, a text source's file).
//
// A file that cannot be read gives a composition without ports and protocol 0; lines, ports and
// values of any other shape are skipped (the first bad colour and point values are logged, the
// rest counted); ports past kMaxPorts are left out (logged). Reading takes time and memory in
// proportion to the file.

#include <optional>
#include <string>
#include <vector>

#include "kits/vuokit/KXVuoCompositionPort.h"
#include "platform/bufferpool/KXQCComposition.h"

enum KXVuoProtocol : int64_t {
    KXVuoProtocolImageFilter = 1,
    KXVuoProtocolImageGenerator = 2,
    KXVuoProtocolTextSource = 4,  // only with the generator bit
};

class KXVuoComposition : public Object {
    friend struct ::ObjectFactory;

public:
    // Published ports read from one file, inputs and outputs together: the cap of the
    // composition-scene reader.
    static constexpr size_t kMaxPorts = KXQCComposition::kMaxPorts;

    // Parses the file now; nullptr for no path.
    static Ref<KXVuoComposition> initWithPath(const std::optional<std::string>& path);
    // Parses text read elsewhere as the file at path.
    static Ref<KXVuoComposition> initWithPathAndText(const std::string& path, const std::string& text);
    // A visible file whose extension is "vuo" in any case.
    static bool pathLooksLikeALegitComposition(const std::optional<std::string>& path);
    // Whether a Text input of this name takes the path of a text file: its name, ignoring case,
    // holds "txt" or "text" and also "file" or "path".
    static bool denotesTXTFileInput(const std::string& portName);

    const std::string& path() const { return path_; }
    std::string fileName() const;
    // The text the editor keeps in the header comment after "@file", up to its first other tag:
    // lines trimmed of their " * ", paragraphs joined by a newline; empty for none.
    const std::string& compositionDescription() const { return description_; }
    int64_t protocol() const { return protocol_; }
    // Every bit of the mask set (a mask of 0: true).
    bool conformsToVuoProtocol(int64_t mask) const { return (protocol_ & mask) == mask; }
    const std::vector<Ref<KXVuoCompositionPort>>& publishedInputPorts() const { return inputs_; }
    const std::vector<Ref<KXVuoCompositionPort>>& publishedOutputPorts() const { return outputs_; }
    Ref<KXVuoCompositionPort> inputPortNamed(const std::string& name) const;
    Ref<KXVuoCompositionPort> outputPortNamed(const std::string& name) const;

    const Ref<KXVuoCompositionPort>& runnerWidthPort() const { return width_; }
    const Ref<KXVuoCompositionPort>& runnerHeightPort() const { return height_; }
    const Ref<KXVuoCompositionPort>& runnerTimePort() const { return time_; }
    const Ref<KXVuoCompositionPort>& runnerImageInputPort() const { return imageIn_; }
    const Ref<KXVuoCompositionPort>& runnerImageOutputPort() const { return imageOut_; }
    const Ref<KXVuoCompositionPort>& runnerTxtSrcFileInputPort() const { return txtFile_; }

protected:
    explicit KXVuoComposition(std::string path) : path_(std::move(path)) {}

private:
    void _loadComposition(const std::optional<std::string>& text);
    void chooseRunnerPorts();

    std::string path_;
    std::string description_;
    int64_t protocol_ = 0;
    std::vector<Ref<KXVuoCompositionPort>> inputs_, outputs_;
    Ref<KXVuoCompositionPort> width_, height_, time_, imageIn_, imageOut_, txtFile_;
};
