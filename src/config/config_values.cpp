/*
 * Maps the dialog's values to the ini file: user-specific keys go under the user's section,
 * MaxFiles and SummaryFiles under the shared settings section.
 */
#include "config/config_values.h"

#include <algorithm>

#include "cloud/tokens/stored_token.h"
#include "common/text_helpers.h"
#include "common/ini_values.h"
#include "common/text.h"

namespace brenvik {

using namespace ini_key;

ConfigValues LoadConfigValues(IniStore& ini, const TokenVault& vault, const std::u16string& user_section) {
    ConfigValues v;
    v.fToken = ReadStoredToken(ini, vault, user_section).token;
    v.fUserID = ini.ReadString(user_section, kUserId, u"");
    v.ie11comp = ParseIniBool(ini.ReadString(user_section, kIe11Comp, u""), true);
    // A missing value falls back to kDefaultMaxFiles, and every value is clamped, so a stored 0 or
    // 999 shows as 1 or 50.
    v.max_files = ClampMaxFiles(ParseIniInteger(ini.ReadString(kSettingsSection, kMaxFiles, u""), kDefaultMaxFiles));
    v.summary_files = ParseIniBool(ini.ReadString(kSettingsSection, kSummaryFiles, u""), true);
    return v;
}

int32_t ClampMaxFiles(int32_t value) { return std::clamp(value, kMaxFilesLow, kMaxFilesHigh); }

// The same parser as the ini, with 1 as the fallback but no clamp: a typed "99" reads as 99.
int32_t SpinFieldValue(const std::u16string& text) { return ParseIniInteger(text, kMaxFilesLow); }

void SaveConfigValues(IniStore& ini, const std::u16string& user_section, bool fMustClear, int32_t max_files,
                      bool summary_files, const std::function<void()>& revoke) {
    if (fMustClear) {
        ClearStoredToken(ini, user_section);
        ini.WriteString(user_section, kUserId, u"");
        ini.WriteString(user_section, kMemberId, u"");
        // Runs only after the ini no longer holds the token; the caller's callback uses the values
        // it loaded earlier.
        if (revoke) revoke();
    }
    ini.WriteString(kSettingsSection, kMaxFiles, int_to_u16(max_files));
    ini.WriteString(kSettingsSection, kSummaryFiles, summary_files ? u"1" : u"0");
}

}  // namespace brenvik
