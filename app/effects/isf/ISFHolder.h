#pragma once
// Hosts one shader file for an effect or a source: two scenes of the file (one on the render
// path's shared context, and the GL4 wrapper as the fallback when the first does not compile
// it), a keyed parameter panel with one control per input, and the render of the shader over a
// frame or as a source. Before each render the panel's used controls are pushed into the active
// scene, the frame's image is bound to the primary image input and to the panel's video inputs,
// and the audio and audioFFT inputs get the frame of the audio-analysis tap their element picked,
// or else the latest sound of the holder's audio input device as textures (ISFAudioFeed). The
// file is watched: rewritten on disk it is loaded again (the panel keeps its values); removed,
// it is logged and the loaded shader stays.
//
// Locks: renderLock_ serialises renders, file changes and teardown; the active scene is chosen
// and read under it, so a render uses one scene from start to end and a file change never
// swaps it mid-render. The scenes' own locks are taken inside, always after renderLock_.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/core/VidFXFileWatcher.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/isf/ISFAudioFeed.h"
#include "app/effects/isf/ISFSceneRefWrapper.h"
#include "kits/glkit/KXFrame.h"
#include "platform/gl/Context.h"
#include "platform/isf/ISFScene.h"

class ISFHolder : public Object {
    friend struct ::ObjectFactory;

public:
    // The choices of a long input: labelled values, or the numbers from MIN to MAX. Past
    // kMaxPopUpItems numbers the input gets a slider over the range instead.
    static constexpr size_t kMaxPopUpItems = 1024;
    struct PopUpItem {
        std::string title;
        int64_t tag = 0;
        bool operator==(const PopUpItem&) const = default;
    };
    static std::vector<PopUpItem> popUpItemsForInput(const isf::Input& input);
    // Normalised position of a point input's default: per axis (default - min) / (max - min),
    // 0 on an axis without a range; the point itself when neither axis has one.
    static gfx::Point normalisedPoint(const isf::Input& input);
    static bool pointHasRange(const isf::Input& input);

    // nullptr (logged) without a context or below 1 x 1, or when no scene can be made. A file
    // that fails to load leaves the holder empty with the reason in lastError() (logged once).
    static Ref<ISFHolder> initWithFile(const std::optional<std::string>& path, const Ref<gl::Context>& context,
                                       gfx::Size size);

    void useFile(const std::optional<std::string>& path, bool resetTimer = true);
    std::string lastError();
    // Rebuilds the panel from the active scene's inputs.
    void populateUIBuilder();
    const Ref<UIBuilder>& uiBuilder() const { return uiBuilder_; }
    std::vector<PopUpItem> popUpItems(const std::string& key);
    // Input names that get no control (their owners set them on the scene).
    void setProhibitedItemNames(std::vector<std::string> names);

    void setSize(gfx::Size size);
    gfx::Size size();
    // Renders over the frame and replaces its image; the frame is unchanged on failure.
    void applyFilterToFrame(KXFrame* frame);
    // Renders as a source: a new frame of the size with the output as its image.
    Ref<KXFrame> allocAndRenderFrameSized(gfx::Size size, bool prefer2DTex = false);
    void popUIItemsToFilter();

    bool usesGL4();
    bool programReady();
    std::optional<std::string> fxInputImagePortName();
    // The active scene's current value of an input (what the next render uses).
    std::optional<isf::Val> currentValue(const std::string& key);
    // For owners that drive inputs or samplers themselves (prohibited inputs, sampler uniforms
    // the shader declares itself); both scenes take them, the next render uses them.
    bool setInputValue(const std::string& key, const isf::Val& value);
    void setSamplerTexture(const std::string& uniform, GLenum target, GLuint texture);
    // Sets every 2-D point input whose name contains "mouse" (any case) from a normalised
    // position: across the input's range on an axis that has one, else across the render size
    // in pixels. Answers how many inputs were set.
    int setMouseInputs(gfx::Point normalised);
    void setTexTarget(uint32_t target) { texTarget_.store(target); }
    uint32_t texTarget() const { return texTarget_.load(); }
    void setRenderToIOSurface(bool flag);
    bool renderToIOSurface();
    bool wants2DTex() const { return false; }
    bool wantsIOSurface() const { return false; }
    void setUIItemDescription(const std::string& description);
    const Ref<gl::Context>& sharedContext() const { return context_; }
    // The input device the audio inputs hear ("<Default>" at first); attached while the shader
    // has audio inputs.
    void setAudioInputDevice(const std::string& name);
    std::string audioInputDevice();
    const std::shared_ptr<ISFAudioFeed>& audioFeed() const { return audioFeed_; }
    // Times the watched file was loaded again after it changed on disk.
    uint64_t reloadCount() const { return reloads_.load(); }

    void prepareToBeDeleted() override;
    ~ISFHolder() override;

protected:
    ISFHolder() = default;

private:
    // Loads the file and rebuilds the panel; false once deleted.
    bool load(const std::optional<std::string>& path, bool resetTimer);
    void chooseSceneFor(const std::optional<std::string>& path, bool resetTimer);  // renderLock_ held
    void buildPanel();                                                             // renderLock_ held
    void pushUsedControls();                                                       // renderLock_ held
    bool renderInto(const Ref<KXBuffer>& out, gfx::Size size);                     // renderLock_ held
    bool setImage(const std::string& key, const Ref<KXBuffer>& buffer);            // renderLock_ held
    Ref<KXBuffer> allocOutput(gfx::Size size);
    std::vector<isf::Input> activeInputs();  // renderLock_ held
    // Audio inputs whose element has a tap frame read it, the others the device's sound.
    void bindAudioInputs(const std::map<std::string, Ref<KXBuffer>>& tapBuffers);  // renderLock_ held
    void unbindAudioInputs();                                                      // renderLock_ held
    void updateAudioAttachment();                                                  // renderLock_ held
    void watchFile(const std::optional<std::string>& path);
    void fileChanged(const std::string& path, VidFXFileWatcher::Change change);

    std::mutex renderLock_;
    bool deleted_ = false;
    Ref<gl::Context> context_;
    Ref<UIBuilder> uiBuilder_;
    std::vector<std::string> prohibited_;
    Ref<isf::Scene> gl2Scene_;
    Ref<ISFSceneRefWrapper> gl4Scene_;
    bool usesGL4_ = false;
    gfx::Size size_;
    std::atomic<uint32_t> texTarget_{34037};
    bool renderToIOSurface_ = false;
    std::mutex readonlyLock_;
    std::optional<std::string> fxInputImagePortName_;
    std::map<std::string, std::vector<PopUpItem>> popUps_;
    std::map<std::string, isf::Input> inputsByKey_;
    std::string lastError_;
    struct AudioInput {
        bool fft = false;
        int64_t max = 0;
        Ref<gl::Texture> texture;
    };
    std::map<std::string, AudioInput> audioInputs_;
    std::string audioDevice_ = "<Default>";
    std::shared_ptr<ISFAudioFeed> audioFeed_ = ISFAudioFeed::make();
    bool audioAttached_ = false;
    std::mutex watchLock_;  // taken before renderLock_, never inside it
    std::unique_ptr<VidFXFileWatcher> watcher_;
    std::atomic<uint64_t> reloads_{0};
};
