/*
 * Looks up the addresses and credentials used for reporting, and takes the crash-report address
 * apart. The lookups go through setting(), so they share one order of precedence, and nothing is
 * cached: a changed setting counts at the next call. parseDSN() turns down a malformed address as
 * a whole, so a caller gets either a complete DSN or none.
 */
#include "app/shell/reporting/ReportingSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/shell/reporting/HTTPClient.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UserDefaults.h"

namespace reporting {

// A variable that is set but empty counts as unset and falls through to the user defaults.
std::string setting(const char* environment, const char* key) {
    if (const char* v = std::getenv(environment); v && *v) return v;
    return UserDefaults::standard().stringForKey(key);
}

// Trailing slashes come off because callers append paths that begin with one: a base ending in
// "//" would otherwise give three in a row.
std::string updateBaseURL() {
    std::string base = setting("JEXO_UPDATE_URL", "updateBaseURL");
    if (base.empty()) {
        const std::string host = UserDefaults::standard().stringForKey("updateHost");
        if (!host.empty()) base = "https://" + host;
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string helpDeskAPIEndpoint() { return setting("JEXO_HELPDESK_API", "helpDeskAPIEndpoint"); }
std::string helpDeskUploadEndpoint() { return setting("JEXO_HELPDESK_UPLOAD", "helpDeskUploadEndpoint"); }
std::string helpDeskAccessToken() { return setting("JEXO_HELPDESK_TOKEN", "helpDeskAccessToken"); }
std::string supportEmailAddress() { return setting("JEXO_SUPPORT_EMAIL", "supportEmailAddress"); }
std::string privacyPolicyURL() { return setting("JEXO_PRIVACY_URL", "privacyPolicyURL"); }

std::optional<DSN> parseDSN(const std::string& text) {
    std::string scheme;
    if (text.rfind("https://", 0) == 0)
        scheme = "https://";
    else if (text.rfind("http://", 0) == 0)
        scheme = "http://";
    else
        return std::nullopt;
    const std::string rest = text.substr(scheme.size());
    const size_t at = rest.find('@');
    const size_t slash = rest.find('/');
    // The "@" has to come before the first slash; one inside the path does not separate a key from
    // a host.
    if (at == std::string::npos || slash == std::string::npos || at > slash) return std::nullopt;
    DSN dsn;
    dsn.publicKey = rest.substr(0, at);
    const std::string host = rest.substr(at + 1, slash - at - 1);
    dsn.project = rest.substr(slash + 1);
    while (!dsn.project.empty() && dsn.project.back() == '/') dsn.project.pop_back();
    if (dsn.publicKey.size() != 32 || host.empty() || dsn.project.empty() || dsn.project.size() > 20)
        return std::nullopt;
    for (unsigned char c : dsn.publicKey)
        if (!std::isxdigit(c)) return std::nullopt;
    for (unsigned char c : dsn.project)
        if (!std::isdigit(c)) return std::nullopt;
    // Colon and brackets let a port and an IPv6 literal through. A second "@", a space or a "?" is
    // turned down here.
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']')) return std::nullopt;
    dsn.base = scheme + host;
    // The reports carry the user's logs and e-mail address: plain http only to this machine.
    if (!httpclient::privateTransport(dsn.base)) return std::nullopt;
    return dsn;
}

std::optional<DSN> crashReportDSN() { return parseDSN(setting("JEXO_CRASH_DSN", "crashReportDSN")); }

std::optional<std::string> readFileStart(const std::string& path, size_t limit) {
    return regularfile::readStart(path, limit);
}

}  // namespace reporting
