#pragma once
// The scene that holds one composition-scene file. The composition runtime is not available on
// this platform: loading a composition reads its published ports (KXQCComposition) and logs once
// per composition that nothing renders it; renders give a transparent frame (reported as not
// rendered). Inputs keep the last value given; outputs answer their defaults.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/KXQCComposition.h"

class QCGLScene : public GLScene {
    friend struct ::ObjectFactory;

public:
    // Prepares the common back end's context, sharing with the given one and made with the
    // first scene of initCommonBackendSceneSized. nullptr: nothing happens.
    static void prepCommonQCBackendToRenderOnContext(const Ref<gl::Context>& context,
                                                     const Ref<GLPixelFormat>& pixelFormat);
    // The common back end's context (nullptr until its first scene is made).
    static Ref<gl::Context> globalQCContextGLContext();
    // A scene sharing with the common back end (or the engine root before it is prepared).
    static Ref<QCGLScene> initCommonBackendSceneSized(gfx::Size size);

    // Clears the texture to transparent; false, as nothing of a composition was rendered.
    bool renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex, GLuint depthTex,
                         GLenum target) override;
    using GLScene::renderInMSAAFBO;

    // Loads a composition file (nullopt unloads); a file that cannot be read leaves no
    // composition. The flag restarts the composition's time.
    void useFile(const std::optional<std::string>& path, bool resetTimer = true);
    // What the log line of a loaded file says its host does instead of rendering it (after the
    // file's name; "gives a transparent frame" by default).
    void setUnrenderedOutcome(std::string outcome);
    // The loaded composition (nullptr when none) and its path.
    Ref<KXQCComposition> comp() const;
    std::optional<std::string> filePath() const;
    // Inputs of the loaded composition; a key it lacks is not kept. Loading another file drops
    // them.
    bool setValueForInputKey(const Value& value, const std::string& key);
    std::map<std::string, Value> inputValues() const;
    // An output's value: its default (null for an unknown key or one without a default).
    Value valueForOutputKey(const std::string& key) const;
    // Loads that logged that nothing renders their composition, counted over the process.
    static size_t notRenderedNotices();

    // A mouse event for the composition: a press (1), drag (2) or release (3) at a point 0 to 1
    // across the frame from its lower-left corner.
    struct MouseEvent {
        int type = 0;
        double x = 0, y = 0;
    };
    static constexpr size_t kMaxMouseEvents = 30;
    // Waits for the next render; dropped (false) while kMaxMouseEvents wait.
    bool addMouseEvent(const MouseEvent& event);
    // The waiting events, oldest first (each render takes them).
    std::vector<MouseEvent> takeMouseEvents();
    size_t pendingMouseEvents() const;

protected:
    QCGLScene() = default;
    // The common back end's context, made on the first call after it was prepared.
    static Ref<gl::Context> commonQCBackendContext();
    void renderContents() override;

private:
    mutable std::mutex loadedLock_;  // the composition and its inputs change together
    Ref<KXQCComposition> comp_;
    std::string unrenderedOutcome_ = "gives a transparent frame";
    std::map<std::string, Value> inputs_;
    mutable std::mutex mouseLock_;
    std::vector<MouseEvent> mouseEvents_;
};
