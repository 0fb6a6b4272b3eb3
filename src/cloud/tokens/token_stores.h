#pragma once
// The stores behind TPersistTokens: the ini file named by its Key, or the registry key named
// by its Key below the current user's hive (each section a subkey, each token a string value).
#include <memory>
#include <string>

#include "common/ini_store.h"

namespace brenvik {

std::unique_ptr<IniStore> OpenTokenIni(const std::u16string& path);
// Opens the key with full access, creating it when missing; failures raise brenvik::Error.
std::unique_ptr<IniStore> OpenTokenRegistry(const std::u16string& key);

}  // namespace brenvik
