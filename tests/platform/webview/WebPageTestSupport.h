/*
 * Gives the web page tests local pages to load, a way to wait for them and a way to read the
 * result. A test writes a page to a temporary folder, loads its file URL, then polls through the
 * application's run loop until a rendered pixel has the exact colour expected. A loopback server
 * and a counting delegate cover loads that stall, fail or lose their renderer.
 */
#pragma once
// Pages written by the tests, and reading their drawings.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/ui/Application.h"
#include "platform/webview/WebPage.h"
#include "tests/support/TestEnvironment.h"

namespace webtest {

struct RGB {
    int r = 0, g = 0, b = 0;
    bool operator==(const RGB&) const = default;
};
// Lets a failed comparison print the colours as numbers.
inline std::ostream& operator<<(std::ostream& os, const RGB& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// An invalid image or a point outside it gives (-1, -1, -1), which equals no real colour, so
// polling before the first drawing just goes on.
inline RGB pixel(const webview::PageImage& image, int x, int y) {
    if (!image.valid() || x < 0 || y < 0 || x >= image.width || y >= image.height) return {-1, -1, -1};
    // Rows are bytesPerRow apart, which need not be width * 4. With 480 bytes per row, (30, 30)
    // starts at 30 * 480 + 30 * 4 = 14520. The bytes there are blue, green, red, hence the
    // reversed order below.
    const uint8_t* p = image.pixels + size_t(y) * image.bytesPerRow + size_t(x) * 4;
    return {p[2], p[1], p[0]};
}

inline bool runUntil(const std::function<bool()>& pred, double seconds = 20) {
    return ui::Application::sharedApplication()->runUntil(pred, seconds);
}

// A file in a fresh folder; answers its file URL.
inline std::string writePage(const std::string& name, const std::string& html) {
    // Made once per process and shared by all pages, so writing the same name again replaces the
    // earlier file under the same URL.
    static const std::string folder = testenv::makeTempFolder("pages");
    const std::string path = folder + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // URL is handed out.
    std::ofstream(path) << html;
    return "file://" + path;
}

// Green page with a 40 x 40 box at (10, 10) that a timer turns from red to blue after 300 ms.
inline std::string boxPage() {
    return writePage("box.html",
                     "<html><body style='margin:0;background:#00ff00'>"
                     "<div id=b style='position:absolute;left:10px;top:10px;width:40px;height:40px;"
                     "background:#ff0000'></div><script>setTimeout(function(){"
                     "document.getElementById('b').style.background='#0000ff';},300);</script></body></html>");
}

// Renders until the pixel has the colour.
inline bool waitForColour(webview::WebPage& page, int x, int y, RGB want, double seconds = 20) {
    return runUntil(
        [&] {
            // Each poll asks for a fresh drawing, since a change in the page is looked for in the
            // latest image only.
            page.render();
            return pixel(page.latestImage(), x, y) == want;
        },
        seconds);
}

constexpr RGB kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

}  // namespace webtest

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace webtest {

// A 127.0.0.1 server that accepts connections and never answers: a page that never finishes.
class SilentServer {
public:
    // The port is left at 0 so that the system picks a free one, which getsockname then reads
    // back. Nothing calls accept: the kernel completes connections into the listen queue, so
    // clients connect and wait.
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // The steps run left to right and stop at the first failure, which is needed because each
        // relies on the one before.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            // The test is marked as failed but the object still exists, with port_ at 0; the
            // destructor closes the socket if one was opened.
            ADD_FAILURE() << "no loopback socket";
            return;
        }
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) {
            shutdown(fd_, SHUT_RDWR);
            close(fd_);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/never"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Records what a page tells its delegate.
class Recorder : public Object, public webview::WebPageDelegate {
public:
    static Ref<Recorder> make() { return std::make_shared<Recorder>(); }
    void webPageStartedLoading(webview::WebPage&, const std::string&) override { ++started; }
    // The condition selects which counter is incremented, so one call raises exactly one of the
    // two.
    void webPageFinishedLoading(webview::WebPage&, bool ok) override { (ok ? finishedOK : failed)++; }
    void webPageRendererEnded(webview::WebPage&, const std::string& why) override {
        ++rendererEnded;
        reason = why;
    }
    // The counts only go up, so a test can wait for one to pass 0 without catching the moment of
    // the call.
    std::atomic<int> started{0}, finishedOK{0}, failed{0}, rendererEnded{0};
    std::string reason;
};

}  // namespace webtest
