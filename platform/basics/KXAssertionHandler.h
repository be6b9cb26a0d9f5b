#pragma once
// Per-thread assertion handler. A failed KXAssert logs "*** Assertion failure in ..." through
// the calling thread's handler and execution goes on: failures are reported, never fatal, in
// every build (a live performance must not stop for a broken invariant).

#include <string>

#include "platform/foundation/Object.h"

class KXAssertionHandler : public Object {
public:
    static Ref<KXAssertionHandler> make();

    // The calling thread's handler; a thread without one gets a new one on first use.
    static Ref<KXAssertionHandler> currentHandler();
    // Installs handler for the calling thread (nullptr reverts to a fresh default one).
    static void setCurrentHandler(Ref<KXAssertionHandler> handler);

    virtual void handleFailureInMethod(const std::string& method, const Object* object, const std::string& file,
                                       long line, const std::string& description);
    virtual void handleFailureInFunction(const std::string& function, const std::string& file, long line,
                                         const std::string& description);

protected:
    KXAssertionHandler() = default;
    friend struct ::ObjectFactory;
};

#define KXAssert(condition, description)                                                                           \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            KXAssertionHandler::currentHandler()->handleFailureInFunction(__PRETTY_FUNCTION__, __FILE__, __LINE__, \
                                                                          (description));                          \
    } while (0)
