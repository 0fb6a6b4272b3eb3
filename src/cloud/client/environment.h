#pragma once
// Reading the process environment: GetEnvironmentVariableW in the DLL, getenv natively.
#include <optional>
#include <string>

namespace brenvik {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::u16string> ReadEnvironmentVariable(const std::u16string& name);

}  // namespace brenvik
