#include "app/shell/reporting/GrooveHQReporter.h"

#include <cstdint>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UUID.h"

namespace {
void append(Value::Data& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
}  // namespace

Ref<GrooveHQReporter> GrooveHQReporter::make(std::string apiEndpoint, std::string uploadEndpoint,
                                             std::string accessToken) {
    return makeObject<GrooveHQReporter>(std::move(apiEndpoint), std::move(uploadEndpoint), std::move(accessToken));
}

void GrooveHQReporter::setAccessToken(const std::string& token) {
    std::lock_guard lk(lock_);
    token_ = token;
}

void GrooveHQReporter::send(httpclient::Request request, Handler handler) {
    {
        std::lock_guard lk(lock_);
        request.headers.emplace_back("Authorization", "Bearer " + token_);
        request.carriesSecret = true;
        ++running_;
    }
    if (!request.body.empty() || request.method == "POST")
        request.headers.emplace_back("Content-Length", std::to_string(request.body.size()));
    request.timeoutSeconds = kTimeoutSeconds;
    Ref<GrooveHQReporter> self = selfRef<GrooveHQReporter>();
    std::thread([self, request = std::move(request), handler = std::move(handler)] {
        const httpclient::Response response = httpclient::perform(request);
        if (handler) handler(&response);
        std::lock_guard lk(self->lock_);
        --self->running_;
        self->idle_.notify_all();
    }).detach();
}

void GrooveHQReporter::waitForRequests() {
    std::unique_lock lk(lock_);
    idle_.wait(lk, [&] { return running_ == 0; });
}

void GrooveHQReporter::createNewTicketWithJSONData(const Value::Data* json, Handler handler) {
    if (!json) {
        if (handler) handler(nullptr);
        return;
    }
    httpclient::Request r;
    r.method = "POST";
    r.url = httpclient::percentEncodeQuery(api_) + "/v1/tickets";
    r.headers = {{"Content-Type", "application/json"}};
    r.body = *json;
    send(std::move(r), std::move(handler));
}

void GrooveHQReporter::getMsgIDForTicketID(const std::string& ticketID, Handler handler) {
    if (ticketID.empty()) {
        if (handler) handler(nullptr);
        return;
    }
    httpclient::Request r;
    r.url = httpclient::percentEncodeQuery(api_) + "/v1/tickets/" + httpclient::percentEncodeComponent(ticketID) +
            "/messages";
    send(std::move(r), std::move(handler));
}

void GrooveHQReporter::attachString(const std::string* text, const std::string& messageID, const std::string& filename,
                                    Handler handler) {
    if (!text || messageID.empty()) {
        if (handler) handler(nullptr);
        return;
    }
    const std::string name = filename.empty() ? uuid::create() : filename;
    httpclient::Request r;
    r.method = "POST";
    r.url = httpclient::percentEncodeQuery(upload_) + "/messages/" + httpclient::percentEncodeComponent(messageID) +
            "/attachments?filename=" + httpclient::percentEncodeComponent(name + ".txt");
    r.headers = {{"Content-Type", "text/plain"}};
    append(r.body, *text);
    send(std::move(r), std::move(handler));
}

Value::Data GrooveHQReporter::multipartBody(const std::vector<std::string>& paths, const std::string& boundary) {
    Value::Data body;
    size_t left = kMaxUploadBytes;
    for (const std::string& path : paths) {
        std::string error;
        const auto bytes = regularfile::read(path, left, &error);
        if (!bytes) {
            KXLog("\t\terr: left out of the upload: %s", error.c_str());
            continue;
        }
        if (bytes->empty()) continue;
        left -= bytes->size();
        const size_t slash = path.rfind('/');
        std::string name;
        for (const char c : slash == std::string::npos ? path : path.substr(slash + 1))
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
        append(body, "--" + boundary + "\r\n");
        append(body, "Content-Disposition: form-data; filename=" + name + "\r\n\r\n");
        body.insert(body.end(), bytes->begin(), bytes->end());
        append(body, "\r\n");
    }
    append(body, "--" + boundary + "--\r\n");
    return body;
}

void GrooveHQReporter::attachFiles(const std::vector<std::string>& paths, const std::string& messageID,
                                   Handler handler) {
    if (messageID.empty() || paths.empty()) {
        if (handler) handler(nullptr);
        return;
    }
    const std::string boundary = uuid::create();
    httpclient::Request r;
    r.method = "POST";
    r.url = httpclient::percentEncodeQuery(upload_) + "/messages/" + httpclient::percentEncodeComponent(messageID) +
            "/attachments";
    r.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    r.body = multipartBody(paths, boundary);
    send(std::move(r), std::move(handler));
}
