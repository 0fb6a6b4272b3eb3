#pragma once
// Texts of the transport that need no platform: error messages and the request log's path.
#include <cstdint>
#include <string>

#include "common/status.h"

namespace brenvik {

// A platform message text without its trailing line breaks, blanks and full stops.
std::u16string TrimErrorText(std::u16string text);

// "<what> Error <code as signed decimal> Description <description>" (in English).
Status PlatformErrorStatus(const std::u16string& what, uint32_t code, const std::u16string& description);

// The log file: the name unchanged when it holds "\", "/" or ":", otherwise inside folder
// (alone, relative to the current directory, when folder is empty).
std::u16string LogFilePath(const std::u16string& log_file_name, const std::u16string& folder);

}  // namespace brenvik
