/*
 * Reads and writes the import's ini settings. Each user section holds the encrypted token, the
 * user and member ids, and the token's date and lifetime; the shared Settings section holds the
 * logging flag and the download limit. Every integer and flag goes through ParseIniInteger, so
 * text that is not a whole 32-bit number falls back to the caller's default instead of failing.
 * LoadImportSettings drops the token once TokenExpired says its lifetime is over.
 * SaveAuthorization and SaveTokenDate write the same keys it reads, so the decimal separator used
 * for writing the date must also be passed when reading it.
 */
#include "import/settings.h"

#include <cmath>
#include <limits>

#include "common/number_format.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "cloud/token_cipher.h"

namespace brenvik {
namespace {

constexpr char16_t kSettingsSection[] = u"Settings";
constexpr char16_t kKeyToken[] = u"ATokenNew";
constexpr char16_t kKeyUserId[] = u"UserID";
constexpr char16_t kKeyMemberId[] = u"MemberID";
constexpr char16_t kKeyDoLog[] = u"DoLog";
constexpr char16_t kKeyMaxFiles[] = u"MaxFiles";
constexpr char16_t kKeyTokenDate[] = u"LDateF";
constexpr char16_t kKeyTokenExpire[] = u"TokenExpire";
constexpr char16_t kKeyIe11Comp[] = u"IE11Comp";

constexpr int32_t kDefaultMaxFiles = 50;
constexpr int32_t kSecondsPerDay = 86400;

// A missing key reads as the empty string, which ParseIniInteger turns into def.
int32_t ReadInteger(IniStore& ini, const std::u16string& section, const std::u16string& key, int32_t def) {
    return ParseIniInteger(ini.ReadString(section, key, u""), def);
}

}  // namespace

int32_t ParseIniInteger(const std::u16string& text, int32_t def) {
    // Hexadecimal is a 32-bit pattern (0xFFFFFFFF is -1); more than 32 bits is no integer.
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        // No sign or leading space is allowed in this branch. "0x1G" and "0x100000000" read as
        // def, and "0xFFFFFFFF" gives -1. "0x" alone is shorter than three characters, so it falls
        // to the decimal branch and reads as def there.
        uint64_t v = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            const int d = hex_digit_value(text[i]);
            if (d < 0) return def;
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull) return def;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    // Only spaces are skipped, and only before the sign; a trailing space or any other character
    // makes the whole text read as def.
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Empty text, only spaces, or a bare sign read as def.
    if (i == text.size()) return def;
    // Accumulate the magnitude; beyond the 32-bit range the text reads as the default.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    // The limit is one larger for negatives, so "-2147483648" is accepted and "2147483648" reads
    // as def.
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return def;
        v = v * 10 + (text[i] - u'0');
        if (v > limit) return def;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

// Any integer other than zero is true, so "2" and "-1" are true; text that is no integer gives
// def.
bool ParseIniBool(const std::u16string& text, bool def) { return ParseIniInteger(text, def ? 1 : 0) != 0; }

// Only the low byte of max_files counts, capped at 50: 60 gives 50, 300 gives 44 (300 & 0xFF), -1
// gives 255 and so 50, and 0 stays 0.
uint8_t DownloadLimit(int32_t max_files) {
    const auto low = static_cast<uint8_t>(static_cast<uint32_t>(max_files) & 0xFF);
    return low > kDefaultMaxFiles ? static_cast<uint8_t>(kDefaultMaxFiles) : low;
}

bool TokenExpired(TDateTime token_date, int32_t expire, TDateTime now) {
    // A negative lifetime wraps to a large day count: such a token never expires.
    const auto days = static_cast<uint16_t>(expire / kSecondsPerDay);
    // Only whole days count on both sides. With token_date 45000.7 and expire 172800 (two days)
    // the limit is 45002, so now 45001.9 is still valid and 45002.1 is expired. A lifetime under
    // one day gives zero days, so the token counts as expired from its own date on.
    const double limit = std::trunc(token_date) + days;
    return std::trunc(now) >= limit;
}

std::u16string FormatDayCount(TDateTime value, char16_t decimal_separator) {
    return FormatGeneralNumber(value, decimal_separator);
}

bool ParseDayCount(const std::u16string& text, char16_t decimal_separator, TDateTime& out) {
    return ParseGeneralNumber(text, decimal_separator, out);
}

ImportSettings LoadImportSettings(IniStore& ini, const std::u16string& user_section, TDateTime now,
                                  char16_t decimal_separator) {
    ImportSettings s;
    // The stored token is decrypted with kTokenKey, the key SaveAuthorization encrypts it with.
    const std::string stored = u16_to_ansi(ini.ReadString(user_section, kKeyToken, u""));
    s.token = ansi_to_u16(Decrypt(stored, kTokenKey));
    s.user_id = u16_to_ansi(ini.ReadString(user_section, kKeyUserId, u""));
    s.member_id = u16_to_ansi(ini.ReadString(user_section, kKeyMemberId, u""));
    s.do_log = ParseIniBool(ini.ReadString(kSettingsSection, kKeyDoLog, u""), false);
    s.max_files = DownloadLimit(ReadInteger(ini, kSettingsSection, kKeyMaxFiles, kDefaultMaxFiles));
    // A date that does not parse leaves s.token_date as ImportSettings sets it.
    TDateTime token_date = 0;
    if (ParseDayCount(ini.ReadString(user_section, kKeyTokenDate, u""), decimal_separator, token_date)) {
        s.token_date = token_date;
    }
    s.expire = ReadInteger(ini, user_section, kKeyTokenExpire, 0);
    // Only the token is cleared when it has expired; the user and member ids stay.
    if (TokenExpired(s.token_date, s.expire, now)) s.token.clear();
    s.ie11comp = ParseIniBool(ini.ReadString(user_section, kKeyIe11Comp, u""), true);
    return s;
}

void SaveAuthorization(IniStore& ini, const std::u16string& user_section, const std::u16string& token,
                       const std::string& user_id, const std::string& member_id) {
    ini.WriteString(user_section, kKeyToken, ansi_to_u16(Encrypt(u16_to_ansi(token), kTokenKey)));
    ini.WriteString(user_section, kKeyUserId, ansi_to_u16(user_id));
    ini.WriteString(user_section, kKeyMemberId, ansi_to_u16(member_id));
}

void SaveTokenDate(IniStore& ini, const std::u16string& user_section, TDateTime now, int32_t expire,
                   char16_t decimal_separator) {
    // LoadImportSettings must read this back with the same decimal separator, or ParseDayCount
    // fails and the date keeps its default.
    ini.WriteString(user_section, kKeyTokenDate, FormatDayCount(now, decimal_separator));
    ini.WriteString(user_section, kKeyTokenExpire, int_to_u16(expire));
}

}  // namespace brenvik
