#pragma once
// One physical display used for output: its output windows and its display link. The link
// calls back once per refresh on its own thread; the display that drives the canvas renders a
// canvas frame there, lets its windows draw and runs the canvas upkeep. Each link thread has a
// delete array (its thread's "deleteArray") that is emptied after every refresh.
//
// The link holds the display weakly and is stopped and joined before the display goes, so no
// callback runs on a display being freed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "app/foundation/windows/WindowGeometry.h"  // kApplicationDidChangeScreenParametersNotification
#include "app/render/services/CanvasWindowPtr.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gl/DisplayLink.h"
#include "platform/ui/Application.h"

// The displays follow the application's activation notices (platform/ui Application) and its
// end (posted by the application shell).
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
// Posted when a display goes, with its delete array as object (nullptr when it made none).
inline constexpr const char* kRTDeleteArrayDestroyNotification = "RTDeleteArrayDestroyNotification";

class CanvasDisplayPtr : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<CanvasDisplayPtr> create();

    void startDisplayLink();
    void stopDisplayLink();
    bool displayLinkIsRunning() const;
    void openWindows();
    void closeWindows();
    void addWindow(const Ref<CanvasWindowPtr>& window);

    double nominalRenderingFPS() const;
    int64_t nominalNonDropRenderingFPS() const;
    // The rates a refresh period (seconds) is nearest to.
    static double nominalRenderingFPSForPeriod(double period);
    static int64_t nominalNonDropRenderingFPSForPeriod(double period);

    // -1 when the other's screen number is greater, 1 when smaller or no other, 0 when equal.
    int screenNumberCompare(const Ref<CanvasDisplayPtr>& other) const;
    Ref<CanvasDisplayPtr> copyWithZone() const;

    // Application activation: window levels of full-screen and menu-covering displays.
    void applicationWillBecomeActive();
    void applicationWillResignActive();

    const Ref<MutLockArray<CanvasWindowPtr>>& windowArray() const { return windowArray_; }
    gfx::Rect displayFrame() const;
    void setDisplayFrame(const gfx::Rect& frame);
    bool fullscreenFlag() const { return fullscreenFlag_; }
    void setFullscreenFlag(bool flag) { fullscreenFlag_ = flag; }
    bool coverMenuFlag() const { return coverMenuFlag_; }
    void setCoverMenuFlag(bool flag) { coverMenuFlag_ = flag; }
    int32_t screenNumber() const { return screenNumber_; }
    void setScreenNumber(int32_t number) { screenNumber_ = number; }
    int32_t directDisplayID() const { return directDisplayID_; }
    void setDirectDisplayID(int32_t displayID) { directDisplayID_ = displayID; }
    bool drivesCanvasRender() const { return drivesCanvasRender_; }
    void setDrivesCanvasRender(bool flag) { drivesCanvasRender_ = flag; }
    // The delete array of the link's current thread; nullptr before its first refresh.
    Ref<MutLockArray<Object>> deleteArray() const;
    void _createDeleteArray();
    // The link, while one exists (tests read its rate and thread).
    Ref<gl::DisplayLink> displayLink() const;

    // Runs one refresh as the link does (the link thread calls it).
    void canvasDisplayLinkCallback(const gl::DisplayLinkTime& outputTime);

    // The output time stamp of the latest refresh of any display, read whole.
    static gl::DisplayLinkTime lastDisplayLinkOutputTime();
    // The output time stamp of the canvas frame this display is rendering on the calling thread
    // (what the canvas publishes meanwhile shows then); nullopt outside such a render.
    static std::optional<gl::DisplayLinkTime> renderingOutputTime();

    std::string description() const override;
    void prepareToBeDeleted() override;

protected:
    CanvasDisplayPtr();

private:
    void setWindowLevels(int level);
    // Per link thread: its own delete array in the thread's slot.
    void linkThreadStarted();
    static void emptyDeleteArray(const Ref<MutLockArray<Object>>& array);

    Ref<MutLockArray<CanvasWindowPtr>> windowArray_;
    mutable std::mutex fieldLock_;  // displayFrame_, deleteArray_, displayLink_
    gfx::Rect displayFrame_;
    std::atomic<bool> fullscreenFlag_{false};
    std::atomic<bool> coverMenuFlag_{false};
    std::atomic<int32_t> screenNumber_{-1};
    std::atomic<int32_t> directDisplayID_{-1};
    std::atomic<bool> drivesCanvasRender_{false};
    Ref<MutLockArray<Object>> deleteArray_;
    Ref<gl::DisplayLink> displayLink_;
    NotificationToken activeToken_, resignToken_, terminateToken_;
};
