// The service client on the real platform: tokens through a profile-string ini file and
// through the registry, the time zone, and content types from the registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "cloud/client/service_client.h"
#include "cloud/client/system_clock.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace {
using namespace brenvik;

class TokenClient : public TFlowClient {
public:
    void Set(const std::u16string (&v)[5]) {
        FToken_Access = v[0];
        FToken_Auth = v[1];
        FToken_Access_Secret = v[2];
        FToken_Auth_Secret = v[3];
        FToken_Refresh = v[4];
    }
    std::vector<std::u16string> Get() const {
        return {FToken_Access, FToken_Auth, FToken_Access_Secret, FToken_Auth_Secret, FToken_Refresh};
    }
};

const char16_t* const kNames[5] = {u"ACCESS_TOKEN", u"AUTH_TOKEN", u"ACCESS_TOKEN_SECRET", u"AUTH_TOKEN_SECRET",
                                   u"REFRESH_TOKEN"};
const std::u16string kTokens[5] = {u"access\u00e4", u"", u"access secret", u"auth=secret", u"refresh&1"};
// The same tokens as stored: scrambled with the key 8164 (the ANSI bytes, code page 1252),
// worked out by a separate implementation of the scrambling, not by the component's own.
const std::u16string kStored[5] = {u"+Jpg9o6/QC", u"", u"+Jpg9o6/UZp1r0kBDB", u"+RoFdcokcvy2pqN", u"tFC9i6/gkiDf"};

std::u16string TempIni() {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return win::u16(dir) + u"brenvik_client_tokens_" + int_to_u16(GetCurrentProcessId()) + u".ini";
}

TEST(PlatformTokens, RoundTripThroughAnIniFile) {
    const std::u16string path = TempIni();
    DeleteFileW(win::wz(path));
    TokenClient saver;
    saver.PersistTokens().Key = path;
    saver.PersistTokens().Section = u"Tokens";
    saver.Set(kTokens);
    saver.SaveTokens();

    for (int i = 0; i < 5; ++i) {
        wchar_t buf[2048];
        const DWORD n = GetPrivateProfileStringW(L"Tokens", win::wz(kNames[i]), L"<missing>", buf, 2048, win::wz(path));
        EXPECT_EQ(win::u16(buf, n), kStored[i]) << i;
    }
    TokenClient loader;
    loader.SetPersistTokens(saver.PersistTokens());
    loader.LoadTokens();
    EXPECT_EQ(loader.Get(), std::vector<std::u16string>(std::begin(kTokens), std::end(kTokens)));

    saver.ClearTokens();
    for (const char16_t* name : kNames) {
        wchar_t buf[64];
        const DWORD n = GetPrivateProfileStringW(L"Tokens", win::wz(name), L"<missing>", buf, 64, win::wz(path));
        EXPECT_EQ(win::u16(buf, n), u"");
    }
    DeleteFileW(win::wz(path));
}

TEST(PlatformTokens, RoundTripThroughTheRegistry) {
    const std::u16string key = u"Software\\BrenvikClientTest\\" + int_to_u16(GetCurrentProcessId());
    TokenClient saver;
    saver.PersistTokens().Location = plRegistry;
    saver.PersistTokens().Key = key;
    saver.PersistTokens().Section = u"Tokens";
    saver.Set(kTokens);
    saver.SaveTokens();

    win::unique_hkey sub;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, win::wz(key + u"\\Tokens"), 0, KEY_READ, sub.put()), ERROR_SUCCESS);
    for (int i = 0; i < 5; ++i) {
        wchar_t buf[512] = {};
        DWORD type = 0, size = sizeof(buf);
        ASSERT_EQ(RegQueryValueExW(sub.get(), win::wz(kNames[i]), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(win::u16(buf), kStored[i]) << i;
    }
    TokenClient loader;
    loader.SetPersistTokens(saver.PersistTokens());
    loader.LoadTokens();
    EXPECT_EQ(loader.Get(), std::vector<std::u16string>(std::begin(kTokens), std::end(kTokens)));

    // A section that was never written reads as empty tokens.
    loader.PersistTokens().Section = u"Other";
    loader.LoadTokens();
    EXPECT_EQ(loader.Get(), std::vector<std::u16string>(5));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\BrenvikClientTest");
}

// ctest runs this program in Central European time (tests/wine/CMakeLists.txt), which Wine
// takes from the Unix TZ.
constexpr char kZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The European rule, written out on its own: summer time from the last Sunday of March to the
// last Sunday of October, both at 01:00 UTC.
bool EuropeanSummerTime(int64_t utc) {
    const int64_t day = utc >= 0 ? utc / 86400 : (utc - 86399) / 86400;
    // The year of that day: close enough from the average, then corrected.
    int64_t year = 1970 + day * 400 / 146097;
    while (DaysFromCivil(year + 1, 1, 1) <= day) ++year;
    while (DaysFromCivil(year, 1, 1) > day) --year;
    const auto lastSunday = [year](int month) {
        const int64_t last = DaysFromCivil(year, month, 31);
        const int64_t weekday = ((last + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday (4); Sunday is 0
        return last - weekday;
    };
    const int64_t start = lastSunday(3) * 86400 + 3600;
    const int64_t end = lastSunday(10) * 86400 + 3600;
    return utc >= start && utc < end;
}

TEST(PlatformClock, EuropeanSummerTimeRule) {
    // The helper above, against dates looked up in a calendar (UTC seconds).
    EXPECT_FALSE(EuropeanSummerTime(1711846799));  // 2024-03-31 00:59:59
    EXPECT_TRUE(EuropeanSummerTime(1711846800));   // 2024-03-31 01:00:00
    EXPECT_TRUE(EuropeanSummerTime(1729990799));   // 2024-10-27 00:59:59
    EXPECT_FALSE(EuropeanSummerTime(1729990800));  // 2024-10-27 01:00:00
    EXPECT_FALSE(EuropeanSummerTime(1797120000));  // 2026-12-13 00:00:00
}

TEST(PlatformClock, TimeZoneIsCentralEuropeanAndStampsAreUtc) {
    const char* tz = std::getenv("TZ");
    if (!tz || std::string(tz) != kZone) GTEST_SKIP() << "run with TZ=" << kZone << " (ctest sets it)";
    const int64_t utc = static_cast<int64_t>(std::time(nullptr));
    const TimeZoneState z = QueryTimeZone();
    EXPECT_EQ(z.Bias, -60);
    EXPECT_EQ(z.StandardBias, 0);
    EXPECT_EQ(z.DaylightBias, -60);
    EXPECT_EQ(z.Mode, EuropeanSummerTime(utc) ? ZoneMode::Daylight : ZoneMode::Standard) << utc;

    // Local time corrected by the zone's state is UTC again.
    TServiceClient c;
    const int64_t stamp = std::stoll(u16_to_ansi(c.GenerateTimeStampDayLightSavingTime()));
    EXPECT_LE(std::llabs(stamp - utc), 2) << stamp << " vs " << utc;
}

// Writes a file type's "Content Type" (nullptr: the key without the value) for one test.
class FileType {
public:
    FileType(const std::u16string& ext, const wchar_t* type) : path_(u"SOFTWARE\\Classes\\" + ext) {
        win::unique_hkey key;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, win::wz(path_), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        if (type)
            RegSetValueExW(key.get(), L"Content Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(type),
                           static_cast<DWORD>((wcslen(type) + 1) * sizeof(wchar_t)));
    }
    ~FileType() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, win::wz(path_)); }

private:
    std::u16string path_;
};

TEST(PlatformMimeType, FromTheRegistry) {
    // The test prefix registers no content types of its own; Windows registers .txt like this.
    FileType txt(u".brenviktxt", L"text/plain");
    FileType empty(u".brenvikempty", L"");
    FileType bare(u".brenvikbare", nullptr);
    TServiceClient c;
    EXPECT_EQ(c.GetMimeType(u"C:\\notes.brenviktxt"), u"text/plain");
    EXPECT_EQ(c.GetMimeType(u"C:\\dir\\NOTES.BRENVIKTXT"), u"text/plain");
    EXPECT_EQ(c.GetMimeType(u"C:\\file.brenvikempty"), u"application/octet-stream");
    EXPECT_EQ(c.GetMimeType(u"C:\\file.brenvikbare"), u"application/octet-stream");
    EXPECT_EQ(c.GetMimeType(u"C:\\file.brenvikunknown"), u"application/octet-stream");
    EXPECT_EQ(c.GetMimeType(u"C:\\noext"), u"application/octet-stream");
}

}  // namespace
