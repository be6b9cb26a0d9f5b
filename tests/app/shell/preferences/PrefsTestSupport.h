#pragma once
// A preferences window over a loopback MIDI backend and an OSC manager on 127.0.0.1, and the
// few gestures the tests make on its controls.

#include <gtest/gtest.h>

#include <initializer_list>

#include "app/shell/preferences/J5MIDIPrefsController.h"
#include "app/shell/preferences/J5OSCPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/net/NetAddress.h"
#include "platform/ui/TextField.h"

class PrefsFixture : public ::testing::Test {
public:
    void SetUp() override {
        // The managers below start without the dedications an earlier test learnt.
        forget({"_MIDIDedicatedDict", "MIDIDedicatedDict", "OSCDedicatedDict"});
        forgetSwitches();
        space = OSCAddressSpace::make();
        auto b = std::make_unique<midi::LoopbackMIDIBackend>();
        backend = b.get();
        backend->addSource({"Pad", "Pad", "Pad"});
        midiManager = J5MIDIManager::make(std::move(b), space);
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        oscManager = J5OSCManager::make(space, o);
        setAlertTestAnswer(kAlertDefaultReturn);
        prefs = J5PrefsController::initWithContext({midiManager, oscManager, nullptr, space, nullptr});
    }
    void TearDown() override {
        // What the test queued on the main thread runs while its objects are here, not in the next test.
        dispatch::drainMainQueue();
        prefs->prepareToBeDeleted();
        oscManager->prepareToBeDeleted();
        midiManager->prepareToBeDeleted();
        clearAlertTestAnswer();
        forgetSwitches();
    }
    template <class T>
    Ref<T> pane(long index) {
        return std::dynamic_pointer_cast<T>(prefs->paneForIndex(index));
    }
    static void type(const Ref<ui::TextField>& field, const std::string& text) {
        field->setStringValue(text);
        field->sendAction();
    }
    // Keys back to nothing stored or registered (a choice made in the window registers its
    // value as well as setting it), so that a test does not see the choices of the one before.
    static void forget(std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            UserDefaults::standard().registerDefaults({{key, Value()}});
            UserDefaults::standard().removeObjectForKey(key);
        }
    }
    // The switches a click turns over, the output mode and the folders a case types, as on a
    // first launch: the window made for a case shows them so (the first output mode), and the
    // next case does not find this one's choices.
    static void forgetSwitches() {
        forget({"fourteenBitMIDI", "oscqEnabled", "oscRegexEnabled", "installationMode", "CIQCWarningKey",
                "displayOutputMode", "UserPath", "UserVideoCaptureDirectoryPath"});
    }
    // What the next launch reads: the defaults written out and read back from the file.
    static Value afterRestart(const std::string& key) {
        UserDefaults::standard().synchronize();
        return UserDefaults::openAt(UserDefaults::standard().path())->objectForKey(key);
    }
    static ui::TableColumn* column(const Ref<ui::TableView>& table, const std::string& id) {
        for (const auto& c : table->tableColumns())
            if (c->identifier() == id) return c.get();
        return nullptr;
    }

    Ref<OSCAddressSpace> space;
    midi::LoopbackMIDIBackend* backend = nullptr;
    Ref<J5MIDIManager> midiManager;
    Ref<J5OSCManager> oscManager;
    Ref<J5PrefsController> prefs;
};

// Section rows of the window.
enum Section : long {
    kButtons = 0,
    kColors,
    kDMX,
    kFiles,
    kMIDI,
    kMisc,
    kNDI,
    kOSC,
    kProjectFiles,
    kRecording,
    kRendering,
    kSectionPresets,
    kSliders,
    kUserPaths,
    kVuo
};
