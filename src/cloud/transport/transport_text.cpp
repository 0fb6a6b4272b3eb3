/*
 * Builds the transport's texts that need no platform: trimmed error messages, the platform-error
 * Status and the log file's path.
 */
#include "cloud/transport/transport_text.h"

#include "common/text_helpers.h"
#include "common/text.h"
#include "common/file_ops.h"

namespace brenvik {

std::u16string TrimErrorText(std::u16string text) {
    while (!text.empty() && (text.back() <= 32 || text.back() == u'.')) text.pop_back();
    return text;
}

Status PlatformErrorStatus(const std::u16string& what, uint32_t code, const std::u16string& description) {
    return Status(StatusId::kPlatformError, {what, int_to_u16(static_cast<int32_t>(code)), description});
}

std::u16string LogFilePath(const std::u16string& log_file_name, const std::u16string& folder) {
    if (log_file_name.find_first_of(u"\\/:") != std::u16string::npos) return log_file_name;
    return AddBackslash(folder) + log_file_name;
}

}  // namespace brenvik
