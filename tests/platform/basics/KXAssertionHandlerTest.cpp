#include <gtest/gtest.h>

#include <thread>

#include "platform/basics/KXAssertionHandler.h"
#include "platform/foundation/Log.h"

namespace {
class RecordingHandler : public KXAssertionHandler {
public:
    static Ref<RecordingHandler> make() { return makeObject<RecordingHandler>(); }
    void handleFailureInFunction(const std::string& function, const std::string& file, long line,
                                 const std::string& description) override {
        descriptions.push_back(description);
        KXAssertionHandler::handleFailureInFunction(function, file, line, description);
    }
    std::vector<std::string> descriptions;

protected:
    RecordingHandler() = default;
    friend struct ::ObjectFactory;
};

int checkedHalf(int n) {
    KXAssert(n % 2 == 0, "n must be even");
    return n / 2;
}
}  // namespace

TEST(KXAssertionHandler, FailuresAreLoggedAndExecutionGoesOn) {
    logging::Capture capture;
    EXPECT_EQ(checkedHalf(4), 2);
    EXPECT_EQ(capture.count("*** Assertion failure in"), 0u);
    EXPECT_EQ(checkedHalf(5), 2);
    EXPECT_TRUE(capture.contains("*** Assertion failure in int {anonymous}::checkedHalf(int)"));
    EXPECT_TRUE(capture.contains("KXAssertionHandlerTest.cpp"));
    EXPECT_TRUE(capture.contains("n must be even"));

    auto object = KXAssertionHandler::make();
    KXAssertionHandler::currentHandler()->handleFailureInMethod("-[Layer setOpacity:]", object.get(), "Layer.cpp", 12,
                                                                "opacity out of range");
    EXPECT_TRUE(capture.contains("*** Assertion failure in -[Layer setOpacity:]"));
    EXPECT_TRUE(capture.contains("Layer.cpp:12: opacity out of range"));
}

TEST(KXAssertionHandler, EachThreadHasItsOwnHandler) {
    auto recording = RecordingHandler::make();
    KXAssertionHandler::setCurrentHandler(recording);
    EXPECT_EQ(KXAssertionHandler::currentHandler(), recording);

    Ref<KXAssertionHandler> workerHandler;
    std::thread([&] {
        workerHandler = KXAssertionHandler::currentHandler();
        checkedHalf(3);
    }).join();
    EXPECT_NE(workerHandler, nullptr);
    EXPECT_NE(workerHandler, recording);
    EXPECT_TRUE(recording->descriptions.empty());

    checkedHalf(7);
    EXPECT_EQ(recording->descriptions, (std::vector<std::string>{"n must be even"}));
    KXAssertionHandler::setCurrentHandler(nullptr);
    EXPECT_NE(KXAssertionHandler::currentHandler(), recording);
}
