#include <gtest/gtest.h>

#include "common/error.h"
#include "common/text.h"
#include "import/steps/settings.h"
#include "cloud/tokens/token_cipher.h"
#include "memory_ini.h"

namespace brenvik {
namespace {

const std::u16string kUser = u"Anna";

TEST(IniValues, IntegersAndBooleans) {
    const struct {
        const char* text;
        int32_t value;  // with default 99
    } ints[] = {
        {"42", 42},           {"-7", -7},         {"+5", 5},
        {" 12", 12},          {"0x1F", 31},       {"0XfF", 255},
        {"0xFFFFFFFF", -1},   {"0x100000000", 99}, {"0x", 99},
        {"0xG", 99},          {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", 99},   {"-2147483649", 99}, {"99999999999999999999", 99},
        {"", 99},             {"-", 99},          {"abc", 99},
        {"12a", 99},          {"1.5", 99},        {"1e3", 99},
    };
    for (const auto& c : ints) EXPECT_EQ(ParseIniInteger(ascii_to_u16(c.text), 99), c.value) << c.text;

    const struct {
        const char* text;
        bool with_false_default, with_true_default;
    } bools[] = {
        {"1", true, true}, {"0", false, false}, {"2", true, true}, {"-1", true, true},
        {"0x0", false, false}, {"", false, true}, {"yes", false, true},
    };
    for (const auto& c : bools) {
        EXPECT_EQ(ParseIniBool(ascii_to_u16(c.text), false), c.with_false_default) << c.text;
        EXPECT_EQ(ParseIniBool(ascii_to_u16(c.text), true), c.with_true_default) << c.text;
    }
}

TEST(DownloadLimitTest, AtMostFiftyAndANumberAboveNeverWrapsToFewer) {
    const struct {
        int32_t max_files;
        uint8_t limit;
    } cases[] = {{0, 0}, {1, 1}, {50, 50}, {51, 50}, {255, 50}, {256, 50}, {300, 50}, {-1, 50}, {-250, 6}};
    for (const auto& c : cases) EXPECT_EQ(DownloadLimit(c.max_files), c.limit) << c.max_files;
}

TEST(TokenExpiredTest, WholeDaysFromTheDayOfReceipt) {
    const struct {
        TDateTime token_date;
        int32_t expire;
        TDateTime now;
        bool expired;
    } cases[] = {
        {45000.75, 172799, 45000.99, false},  // 1 day: still good on the day of receipt
        {45000.75, 172799, 45001.01, true},   // ... and gone the next day
        {45000.10, 172800, 45001.99, false},
        {45000.10, 172800, 45002.00, true},
        {45000.10, 3600, 45000.20, true},     // under a day: expired even on the same day
        {45000.10, 0, 45000.20, true},
        {0, 31535999, 45000.5, true},         // no LDateF: the date is 0
        {0, 200 * 86400, 100.5, false},
        {0, 100 * 86400, 100.5, true},
        {45000.10, -86400, 45000.2, false},   // -1 day wraps to 65535 days
        {45000.10, INT32_MIN, 45000.2, false},
        {45000.10, -86399, 45000.2, true},    // truncates toward zero: 0 days
        {45000.10, 31535999, 45363.9, false},  // 364 whole days
        {45000.10, 31535999, 45364.0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenExpired(c.token_date, c.expire, c.now), c.expired)
            << c.token_date << " " << c.expire << " " << c.now;
    }
}

TEST(ImportSettingsStore, DefaultsFromAnEmptyFile) {
    test::MemoryIni ini;
    const ImportSettings s = LoadImportSettings(ini, *UserTokenVault(), kUser, 45000.5, u'.');
    EXPECT_EQ(s.token, u"");
    EXPECT_EQ(s.user_id, "");
    EXPECT_EQ(s.member_id, "");
    EXPECT_FALSE(s.do_log);
    EXPECT_EQ(s.max_files, 50);
    EXPECT_EQ(s.token_date, 0);
    EXPECT_EQ(s.expire, 0);
    EXPECT_TRUE(s.ie11comp);
}

TEST(ImportSettingsStore, SavedAuthorizationLoadsBack) {
    const struct {
        std::u16string token;
        std::string user_id, member_id;
        char16_t sep;
    } cases[] = {
        {u"token-XYZ", "12345678", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", u'.'},
        {u"t\u00f6k\u20ac", "1", "", u','},
        {u"", "", "", u'.'},
    };
    for (const auto& c : cases) {
        test::MemoryIni ini;
        SaveTokenDate(ini, kUser, 45000.5, 31535999, c.sep);
        SaveAuthorization(ini, *UserTokenVault(), kUser, c.token, c.user_id, c.member_id);
        EXPECT_EQ(ini.Get(kUser, u"ATokenNew"), std::u16string());
        EXPECT_EQ(ini.Get(kUser, u"ATokenProtected").value_or(u"x").empty(), c.token.empty());
        EXPECT_EQ(ini.Get(kUser, u"MemberID"), ascii_to_u16(c.member_id));  // empty, not missing
        EXPECT_EQ(ini.Get(kUser, u"TokenExpire"), u"31535999");

        const ImportSettings s = LoadImportSettings(ini, *UserTokenVault(), kUser, 45001.25, c.sep);
        EXPECT_EQ(s.token, c.token);
        EXPECT_EQ(s.user_id, c.user_id);
        EXPECT_EQ(s.member_id, c.member_id);
        EXPECT_EQ(s.token_date, 45000.5);
        EXPECT_EQ(s.expire, 31535999);
    }
    test::MemoryIni ini;
    SaveTokenDate(ini, kUser, 45000.5, 1, u'.');
    SaveAuthorization(ini, *UserTokenVault(), kUser, u"token-XYZ", "", "");
    EXPECT_EQ(ini.Get(kUser, u"LDateF"), u"45000.5");
}

// A token an older version stored scrambled is used, written sealed at the close, and from then
// on no value of the file unscrambles to it; the expiry rule applies to it either way.
TEST(ImportSettingsStore, AScrambledTokenMovesToTheSealedKey) {
    test::MemoryIni ini;
    ini.values[{kUser, u"ATokenNew"}] = u"rRBuOdeGf+lS";  // "token-XYZ"
    ini.values[{kUser, u"UserID"}] = u"7";
    ini.values[{kUser, u"LDateF"}] = u"45000.5";
    ini.values[{kUser, u"TokenExpire"}] = u"31535999";

    const ImportSettings old = LoadImportSettings(ini, *UserTokenVault(), kUser, 45001.25, u'.');
    EXPECT_EQ(old.token, u"token-XYZ");
    EXPECT_EQ(old.token_source, StoredTokenSource::scrambled);
    EXPECT_TRUE(SaveAuthorization(ini, *UserTokenVault(), kUser, old.token, old.user_id, old.member_id));
    EXPECT_EQ(ini.Get(kUser, u"ATokenNew"), std::u16string());
    for (const auto& [key, value] : ini.values) {
        EXPECT_EQ(u16_to_ansi(value).find("token-XYZ"), std::string::npos) << u16_to_utf8(key.second);
        EXPECT_NE(Decrypt(u16_to_ansi(value), kTokenKey), "token-XYZ") << u16_to_utf8(key.second);
    }

    const ImportSettings moved = LoadImportSettings(ini, *UserTokenVault(), kUser, 45001.25, u'.');
    EXPECT_EQ(moved.token, u"token-XYZ");
    EXPECT_EQ(moved.token_source, StoredTokenSource::sealed);
    // 364 whole days after LDateF the sealed token is dropped as the scrambled one was.
    EXPECT_EQ(LoadImportSettings(ini, *UserTokenVault(), kUser, 45364.0, u'.').token, u"");
    ini.values[{kUser, u"ATokenNew"}] = u"rRBuOdeGf+lS";
    EXPECT_EQ(LoadImportSettings(ini, *UserTokenVault(), kUser, 45364.0, u'.').token, u"");

    // Sealed for another Windows user: no token, and the run learns why.
    const ImportSettings elsewhere = LoadImportSettings(ini, *StandInTokenVault("other"), kUser, 45001.25, u'.');
    EXPECT_EQ(elsewhere.token, u"token-XYZ");  // ATokenNew is back: an older version's value wins
    ini.values[{kUser, u"ATokenNew"}] = u"";
    const ImportSettings other = LoadImportSettings(ini, *StandInTokenVault("other"), kUser, 45001.25, u'.');
    EXPECT_EQ(other.token, u"");
    EXPECT_EQ(other.token_source, StoredTokenSource::unreadable);
    EXPECT_EQ(other.user_id, "7");
}

TEST(ImportSettingsStore, OptionsAndDroppedTokens) {
    test::MemoryIni ini;
    SaveAuthorization(ini, *UserTokenVault(), kUser, u"tok", "7", "");
    ini.values[{u"Settings", u"DoLog"}] = u"1";
    ini.values[{u"Settings", u"MaxFiles"}] = u"300";
    ini.values[{kUser, u"IE11Comp"}] = u"0";
    ini.values[{kUser, u"TokenExpire"}] = u"31535999";

    // Without LDateF the token counts as received on day 0 and is dropped, but stays stored.
    ImportSettings s = LoadImportSettings(ini, *UserTokenVault(), kUser, 45000.5, u'.');
    EXPECT_TRUE(s.do_log);
    EXPECT_EQ(s.max_files, 50);  // 300 as typed in the dialog: the most, not its low byte
    EXPECT_FALSE(s.ie11comp);
    EXPECT_EQ(s.user_id, "7");
    EXPECT_EQ(s.token, u"");
    EXPECT_EQ(ReadStoredToken(ini, *UserTokenVault(), kUser).token, u"tok");

    // A date written under another locale keeps the sign-in: both separators read, whichever
    // the user's is; other text is no date.
    const struct {
        const char16_t* stored;
        char16_t separator;
        const char16_t* token;
    } dates[] = {
        {u"45000,5", u'.', u"tok"}, {u"45000.5", u',', u"tok"}, {u"45000,5", u',', u"tok"},
        {u"45000.5", u'.', u"tok"}, {u"45000;5", u';', u"tok"}, {u"45000;5", u'.', u""},
        {u"45.000,5", u',', u""},   {u"45000,5,", u'.', u""},
    };
    for (const auto& d : dates) {
        ini.values[{kUser, u"LDateF"}] = d.stored;
        EXPECT_EQ(LoadImportSettings(ini, *UserTokenVault(), kUser, 45000.7, d.separator).token, d.token)
            << u16_to_utf8(d.stored) << " with " << static_cast<char>(d.separator);
    }
    ini.values[{kUser, u"LDateF"}] = u"45000,5";

    ini.values[{u"Settings", u"MaxFiles"}] = u"lots";
    EXPECT_EQ(LoadImportSettings(ini, *UserTokenVault(), kUser, 45000.7, u',').max_files, 50);
}

TEST(ImportSettingsStore, FailedWriteStopsAtThatKey) {
    test::MemoryIni ini;
    ini.refuse_key = u"UserID";
    try {
        SaveAuthorization(ini, *UserTokenVault(), kUser, u"tok", "7", "{M}");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "In C:\\test\\plugin.ini kann nicht geschrieben werden");
    }
    EXPECT_TRUE(ini.Get(kUser, u"ATokenProtected").has_value());
    EXPECT_FALSE(ini.Get(kUser, u"MemberID").has_value());

    ini.refuse_key = u"LDateF";
    EXPECT_THROW(SaveTokenDate(ini, kUser, 45000.5, 1, u'.'), Error);
    EXPECT_FALSE(ini.Get(kUser, u"TokenExpire").has_value());
}

}  // namespace
}  // namespace brenvik
