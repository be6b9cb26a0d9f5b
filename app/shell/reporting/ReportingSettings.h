#pragma once
// Where the reports go and with what credentials: settings of the application, never values
// in the code. Each is read from the environment first (so a deployment can keep secrets out
// of the defaults file), then from the user defaults. Nothing here is ever written back or
// logged.
//   update service   JEXO_UPDATE_URL    "updateBaseURL" (else "https://" + "updateHost")
//   crash reports    JEXO_CRASH_DSN     "crashReportDSN": scheme://<public key>@host[:port]/<project>
//   help desk        JEXO_HELPDESK_API, JEXO_HELPDESK_UPLOAD, JEXO_HELPDESK_TOKEN
//                    "helpDeskAPIEndpoint", "helpDeskUploadEndpoint", "helpDeskAccessToken"
//   support address  "supportEmailAddress";  privacy page "privacyPolicyURL"

#include <cstddef>
#include <optional>
#include <string>

namespace reporting {
// The running version, as reports and the update check name it.
inline constexpr const char* kApplicationVersion = "5.0.0";

std::string setting(const char* environment, const char* key);

std::string updateBaseURL();
std::string helpDeskAPIEndpoint();
std::string helpDeskUploadEndpoint();
std::string helpDeskAccessToken();
std::string supportEmailAddress();
std::string privacyPolicyURL();

// A crash-report endpoint taken apart.
struct DSN {
    std::string base;       // scheme://host[:port]
    std::string publicKey;  // 32 hexadecimal digits
    std::string project;    // decimal digits
};
// nullopt for text that is not scheme://<32 hex digits>@host[:port]/<digits> with an http or
// https scheme.
std::optional<DSN> parseDSN(const std::string& text);
std::optional<DSN> crashReportDSN();

// At most the first `limit` bytes of a file the reports take along; nullopt when it cannot be
// opened or is no regular file.
std::optional<std::string> readFileStart(const std::string& path, size_t limit);
}  // namespace reporting
