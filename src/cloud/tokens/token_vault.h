#pragma once
// Seals the access token for the one Windows user on the one machine that stored it: in the
// DLL the Data Protection API with the user's key; natively a stand-in with a key per named
// user. A value sealed for another user or machine, or damaged, does not open.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

class TokenVault {
public:
    virtual ~TokenVault() = default;
    // The sealed bytes, or nothing when the platform refused.
    virtual std::optional<std::string> Protect(std::string_view plain) const = 0;
    // The plain bytes, or nothing when the value was not sealed by this user here or is damaged.
    virtual std::optional<std::string> Unprotect(std::string_view sealed) const = 0;
};

// The vault of the user the process runs as.
std::shared_ptr<const TokenVault> UserTokenVault();

// Native build only: the stand-in vault of a named user (UserTokenVault is the one of "native-user").
std::shared_ptr<const TokenVault> StandInTokenVault(const std::string& user);

}  // namespace brenvik
