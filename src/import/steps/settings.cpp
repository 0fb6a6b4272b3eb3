/*
 * Reads the plug-in's ini settings into an ImportSettings, and writes back the authorization, the
 * token's date and lifetime, and the import mode. Every value is read as a string and converted
 * here. The download limit is capped, and the token date parses under any of three separators. The
 * token is cleared once its lifetime, counted in whole days from the day it was stored, has run
 * out.
 */
#include "import/steps/settings.h"

#include <algorithm>
#include <cmath>

#include "common/ini_values.h"
#include "common/number_format.h"
#include "common/text.h"
#include "common/text_helpers.h"

namespace brenvik {
namespace {

using namespace ini_key;

constexpr int32_t kSecondsPerDay = 86400;

// Reading with an empty default hands a missing key to ParseIniInteger as empty text, leaving the
// fallback to def.
int32_t ReadInteger(IniStore& ini, const std::u16string& section, const std::u16string& key, int32_t def) {
    return ParseIniInteger(ini.ReadString(section, key, u""), def);
}

}  // namespace

uint8_t DownloadLimit(int32_t max_files) {
    // The dialog saves a number above 50 as typed; taking its low byte would turn 256 into a
    // limit of 0 (one download) where the user asked for the most.
    if (max_files > kDefaultMaxFiles) return static_cast<uint8_t>(kDefaultMaxFiles);
    // Only a value at or below the cap reaches here. A negative value keeps its low 8 bits: -1
    // gives 255, which is capped to kDefaultMaxFiles, while -250 gives 6, which is below the cap.
    const auto low = static_cast<uint8_t>(static_cast<uint32_t>(max_files) & 0xFF);
    return low > kDefaultMaxFiles ? static_cast<uint8_t>(kDefaultMaxFiles) : low;
}

bool TokenExpired(TDateTime token_date, int32_t expire, TDateTime now) {
    // A negative lifetime wraps to a large day count: such a token never expires.
    const auto days = static_cast<uint16_t>(expire / kSecondsPerDay);
    // Only whole days count. A token stored at 45000.7 with a lifetime of 31536000 seconds (365
    // days) lasts until day 45365 begins, and a lifetime of 0 expires it on the day it was stored.
    const double limit = std::trunc(token_date) + days;
    return std::trunc(now) >= limit;
}

std::u16string FormatDayCount(TDateTime value, char16_t decimal_separator) {
    return FormatGeneralNumber(value, decimal_separator);
}

bool ParseDayCount(const std::u16string& text, char16_t decimal_separator, TDateTime& out) {
    // The file may come from a run under another locale (or the user changed it since): the
    // point and the comma both read, as neither is written as a thousands mark.
    return ParseGeneralNumber(text, decimal_separator, out) || ParseGeneralNumber(text, u'.', out) ||
           ParseGeneralNumber(text, u',', out);
}

ImportSettings LoadImportSettings(IniStore& ini, const TokenVault& vault, const std::u16string& user_section,
                                  TDateTime now, char16_t decimal_separator) {
    ImportSettings s;
    const StoredToken stored = ReadStoredToken(ini, vault, user_section);
    s.token = stored.token;
    s.token_source = stored.source;
    s.user_id = u16_to_ansi(ini.ReadString(user_section, kUserId, u""));
    s.member_id = u16_to_ansi(ini.ReadString(user_section, kMemberId, u""));
    s.do_log = ParseIniBool(ini.ReadString(kSettingsSection, kDoLog, u""), false);
    s.max_files = DownloadLimit(ReadInteger(ini, kSettingsSection, kMaxFiles, kDefaultMaxFiles));
    TDateTime token_date = 0;
    // An unreadable or missing date leaves token_date at 0, so the lifetime is then counted from
    // day 0.
    if (ParseDayCount(ini.ReadString(user_section, kTokenDate, u""), decimal_separator, token_date)) {
        s.token_date = token_date;
    }
    s.expire = ReadInteger(ini, user_section, kTokenExpire, 0);
    // Only the token is dropped; the user and member ids stay.
    if (TokenExpired(s.token_date, s.expire, now)) s.token.clear();
    s.ie11comp = ParseIniBool(ini.ReadString(user_section, kIe11Comp, u""), true);
    s.summary_files = ParseIniBool(ini.ReadString(kSettingsSection, kSummaryFiles, u""), true);
    const std::u16string forced = ini.ReadString(kSettingsSection, kImportMode, u"");
    // The [Settings] value wins only when it is exactly one of these two words. Any other value
    // leaves the choice to the user's section, where only "list" changes the default.
    if (forced == u"transaction" || forced == u"list") {
        s.mode = forced == u"list" ? ImportMode::exercise_list : ImportMode::transaction;
        s.mode_forced = true;
    } else if (ini.ReadString(user_section, kImportMode, u"") == u"list") {
        s.mode = ImportMode::exercise_list;
    }
    return s;
}

std::vector<std::string> ReadHandedOver(IniStore& ini, const std::u16string& user_section) {
    std::vector<std::string> result;
    const std::string ids = u16_to_ansi(ini.ReadString(user_section, kHandedOver, u""));
    // Splits on commas and skips empty pieces, so "a,,b," gives a and b. Past the last comma find
    // returns npos, which min turns into the end of the text.
    for (size_t start = 0; start < ids.size();) {
        const size_t comma = std::min(ids.find(',', start), ids.size());
        if (comma > start) result.push_back(ids.substr(start, comma - start));
        start = comma + 1;
    }
    return result;
}

bool SaveAuthorization(IniStore& ini, const TokenVault& vault, const std::u16string& user_section,
                       const std::u16string& token, const std::string& user_id, const std::string& member_id) {
    // The ids are written whether or not the token was sealed.
    const bool sealed = WriteStoredToken(ini, vault, user_section, token);
    ini.WriteString(user_section, kUserId, ansi_to_u16(user_id));
    ini.WriteString(user_section, kMemberId, ansi_to_u16(member_id));
    return sealed;
}

void SaveImportMode(IniStore& ini, const std::u16string& user_section, ImportMode mode) {
    const std::u16string value = mode == ImportMode::exercise_list ? u"list" : u"";
    // Nothing written for a user who never left the transactions.
    if (value.empty() && ini.ReadString(user_section, kImportMode, u"").empty()) return;
    ini.WriteString(user_section, kImportMode, value);
}

void SaveTokenDate(IniStore& ini, const std::u16string& user_section, TDateTime now, int32_t expire,
                   char16_t decimal_separator) {
    ini.WriteString(user_section, kTokenDate, FormatDayCount(now, decimal_separator));
    ini.WriteString(user_section, kTokenExpire, int_to_u16(expire));
}

}  // namespace brenvik
