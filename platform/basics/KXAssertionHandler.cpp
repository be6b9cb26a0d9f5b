/*
 * Keeps one handler per thread, made on first request, whose two virtual methods write a failure
 * to the log and then return to the caller.
 */
#include "platform/basics/KXAssertionHandler.h"

#include "platform/foundation/Log.h"

namespace {
// Being thread-local it needs no lock, and a thread's reference is dropped when that thread ends.
thread_local Ref<KXAssertionHandler> threadHandler;
}

Ref<KXAssertionHandler> KXAssertionHandler::make() { return makeObject<KXAssertionHandler>(); }

Ref<KXAssertionHandler> KXAssertionHandler::currentHandler() {
    if (!threadHandler) threadHandler = make();
    return threadHandler;
}

void KXAssertionHandler::setCurrentHandler(Ref<KXAssertionHandler> handler) { threadHandler = std::move(handler); }

void KXAssertionHandler::handleFailureInMethod(const std::string& method, const Object* object, const std::string& file,
                                               long line, const std::string& description) {
    // A temporary string from description() lives until the whole statement ends, so its c_str()
    // stays valid during the call.
    KXLog("*** Assertion failure in %s (%s), %s:%ld: %s", method.c_str(),
          object ? object->description().c_str() : "nil", file.c_str(), line, description.c_str());
}

void KXAssertionHandler::handleFailureInFunction(const std::string& function, const std::string& file, long line,
                                                 const std::string& description) {
    KXLog("*** Assertion failure in %s, %s:%ld: %s", function.c_str(), file.c_str(), line, description.c_str());
}
