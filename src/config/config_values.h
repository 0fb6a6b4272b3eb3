#pragma once
// What the configuration dialog reads from and writes to the plug-in ini file, and the value
// rules of its spin field edMax.
#include <cstdint>
#include <functional>
#include <string>

#include "cloud/tokens/token_vault.h"
#include "common/ini_store.h"

namespace brenvik {

inline constexpr int32_t kMaxFilesLow = 1;
inline constexpr int32_t kMaxFilesHigh = 50;

// LoadConfig: the stored values of the user section and MaxFiles, as the dialog shows them.
struct ConfigValues {
    std::u16string fToken;              // the stored token as the import reads it (empty: none, unreadable)
    std::u16string fUserID;             // UserID
    bool ie11comp = true;               // IE11Comp
    int32_t max_files = kMaxFilesHigh;  // MaxFiles, already clamped by the field
    bool summary_files = true;          // [Settings] SummaryFiles
};
ConfigValues LoadConfigValues(IniStore& ini, const TokenVault& vault, const std::u16string& user_section);

// Setting the spin field clamps to 1..50.
int32_t ClampMaxFiles(int32_t value);
// Reading the spin field: the number in its text, or 1 when the text is no number.
int32_t SpinFieldValue(const std::u16string& text);

// SaveConfig: on a requested reset the token's keys, UserID and MemberID are emptied in order
// and `revoke` runs (when given: the caller decides by the Windows version); then MaxFiles. An error of the ini file or
// of `revoke` leaves this call before MaxFiles is written. SummaryFiles follows MaxFiles.
void SaveConfigValues(IniStore& ini, const std::u16string& user_section, bool fMustClear, int32_t max_files,
                      bool summary_files, const std::function<void()>& revoke);

}  // namespace brenvik
