#pragma once

#include <optional>
#include <string>

namespace ortavis::platform {

// Passwords of the program's accounts ("tracking", "upload"), kept in the desktop's secret
// service through QtKeychain. Where no secret service runs they live in
// configFolder()/secrets, readable by the user alone (mode 0600). Never anywhere else.
struct SecretRead {
    std::optional<std::string> value; // none when nothing is stored under the name
    bool fromFile = false;            // the secret service did not answer; the file did
};
SecretRead readSecret(const std::string& name);

struct SecretWrite {
    bool ok = false;
    bool toFile = false; // no secret service: written to the 0600 file
};
SecretWrite writeSecret(const std::string& name, const std::string& value);

// The fallback file (configFolder() + "/secrets").
std::string secretsFilePath();

// Tests keep the desktop's secret service out of their way.
void setSecretServiceEnabled(bool enabled);

} // namespace ortavis::platform
