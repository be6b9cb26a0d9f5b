#pragma once
// A small client of the help desk's REST interface: open a ticket, list its messages, attach
// files and text to a message. Each request is one HTTP(S) request with a bearer token, run on
// a thread of its own; the handler runs on that thread once the request has ended (with a
// reply or a transport error), or at once with nullptr when arguments are missing. The token
// is never logged or written anywhere.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/reporting/HTTPClient.h"
#include "platform/foundation/Object.h"

class GrooveHQReporter : public Object {
    friend struct ::ObjectFactory;

public:
    using Handler = std::function<void(const httpclient::Response* response)>;
    static constexpr double kTimeoutSeconds = 60;
    // What the files of one upload hold together at most; a file past what is left is skipped.
    static constexpr size_t kMaxUploadBytes = size_t(64) << 20;

    static Ref<GrooveHQReporter> make(std::string apiEndpoint, std::string uploadEndpoint, std::string accessToken);

    void createNewTicketWithJSONData(const Value::Data* json, Handler handler);
    void getMsgIDForTicketID(const std::string& ticketID, Handler handler);
    // An empty file name is replaced by a new UUID; ".txt" is appended.
    void attachString(const std::string* text, const std::string& messageID, const std::string& filename,
                      Handler handler);
    // Unreadable and empty files are skipped, and those that no longer fit in kMaxUploadBytes.
    void attachFiles(const std::vector<std::string>& paths, const std::string& messageID, Handler handler);

    // The multipart body the files give, with the boundary; control characters are left out of the
    // part headers' file names, so a name cannot end its header or start another.
    static Value::Data multipartBody(const std::vector<std::string>& paths, const std::string& boundary);

    void setAccessToken(const std::string& token);
    void waitForRequests();  // tests and teardown: until every started request has ended

protected:
    GrooveHQReporter(std::string api, std::string upload, std::string token)
        : api_(std::move(api)), upload_(std::move(upload)), token_(std::move(token)) {}

private:
    void send(httpclient::Request request, Handler handler);

    const std::string api_, upload_;
    mutable std::mutex lock_;
    std::string token_;
    std::condition_variable idle_;
    int running_ = 0;
};
