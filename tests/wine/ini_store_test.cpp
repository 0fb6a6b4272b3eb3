// The profile-string ini store and the locale decimal separator against the real platform.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "common/ini_store.h"
#include "import/steps/settings.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

// The folder name carries the process id, so runs in different processes do not share a file.
class IniStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        // GetTempPathW returns 0 on failure, which would leave tmp unset.
        ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
        dir_ = win::u16(tmp) + u"brenvik_ini_" + int_to_u16(GetCurrentProcessId());
        CreateDirectoryW(win::wz(dir_), nullptr);
        path_ = dir_ + u"\\plugin.ini";
    }
    void TearDown() override {
        DeleteFileW(win::wz(path_));
        RemoveDirectoryW(win::wz(dir_));
    }
    // Returns the file's raw bytes, or an empty string when it cannot be opened. The loop ends
    // when ReadFile fails or reads 0 bytes at end of file.
    std::string FileText() const {
        std::string text;
        win::unique_file h(
            CreateFileW(win::wz(path_), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!h) return text;
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(h.get(), buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
        return text;
    }
    std::u16string dir_, path_;
};

TEST_F(IniStoreTest, ValuesRoundTripWhole) {
    auto ini = OpenProfileIni(path_);
    EXPECT_EQ(ini->Path(), path_);
    EXPECT_EQ(ini->ReadString(u"Anna", u"UserID", u"none"), u"none");  // no file yet

    // Longer than the first read buffer, and more than four times as long (HandedOver grows
    // with every session handed over: a cut list would hand sessions over again).
    std::u16string long_value, longer_value;
    for (int i = 0; long_value.size() < 3000; ++i) long_value += int_to_u16(i) + u",";
    // Each entry from 100000 on is 7 characters, so 1429 entries give 10003 characters. The resize
    // then cuts the last number to leave exactly 10000.
    for (int i = 0; longer_value.size() < 10000; ++i) longer_value += int_to_u16(100000 + i) + u",";
    longer_value.resize(10000);
    // With the empty MemberID, the cases cover lengths 0, 8, 2047, about 3000 and 10000.
    std::u16string exactly_full(2047, u'y');
    const struct {
        // One section name has a non-ASCII letter, so section names must also survive as wide
        // text.
        std::u16string section, key, value, read;
    } cases[] = {
        {u"Anna", u"UserID", u"12345678", u"12345678"},
        {u"Anna", u"MemberID", u"", u""},
        {u"J\u00fcrgen", u"ATokenNew", u"hJ2YkB+/", u"hJ2YkB+/"},
        {u"Settings", u"MaxFiles", u"30", u"30"},
        {u"Anna", u"Long", long_value, long_value},
        {u"Anna", u"HandedOver", longer_value, longer_value},
        {u"Anna", u"Full", exactly_full, exactly_full},
    };
    // Every value is written before any is read, so later writes must leave earlier keys intact.
    for (const auto& c : cases) ini->WriteString(c.section, c.key, c.value);
    for (const auto& c : cases) {
        const std::u16string read = ini->ReadString(c.section, c.key, u"default");
        // EXPECT_TRUE with sizes instead of EXPECT_EQ keeps a failure from printing strings
        // thousands of characters long.
        EXPECT_TRUE(read == c.read) << u16_to_utf8(c.key) << ": " << read.size() << " of " << c.read.size()
                                    << " characters";
    }
    EXPECT_EQ(ini->ReadString(u"Anna", u"Missing", u"default"), u"default");
    // A missing section behaves like a missing key and gives the default.
    EXPECT_EQ(ini->ReadString(u"Other", u"UserID", u""), u"");
    EXPECT_EQ(ini->ReadString(u"Anna", u"HandedOver", u"").size(), 10000u);
    // Searches the raw bytes, so the section and key must be stored as single-byte text with CRLF
    // line ends.
    EXPECT_NE(FileText().find("[Settings]\r\nMaxFiles=30\r\n"), std::string::npos) << FileText();
}

TEST_F(IniStoreTest, FailedWritesRaiseTheFileMessage) {
    auto ini = OpenProfileIni(path_);
    ini->WriteString(u"Anna", u"UserID", u"1");
    // The file held open without sharing (a read-only attribute would not stop a test run as
    // root under Wine), a file in a missing folder, and a folder in place of the file.
    win::unique_file lock(CreateFileW(win::wz(path_), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    const std::u16string missing_dir = dir_ + u"\\no\\such\\folder\\plugin.ini";
    // Three failing targets: the file locked without sharing, a file in a missing folder, and the
    // folder itself in place of the file.
    for (const std::u16string& target : {path_, missing_dir, dir_}) {
        auto store = OpenProfileIni(target);
        try {
            store->WriteString(u"Anna", u"UserID", u"2");
            ADD_FAILURE() << "no error for " << u16_to_utf8(target);
        } catch (const Error& e) {
            // The message names exactly the path that could not be written.
            EXPECT_EQ(e.text(), u"In " + target + u" kann nicht geschrieben werden");
        }
    }
    lock.reset();
    // Once the lock is released, the first value is still there, so none of the failed writes
    // changed the file.
    EXPECT_EQ(ini->ReadString(u"Anna", u"UserID", u""), u"1");
}

// Switches the user's decimal separator for one test and restores it afterwards.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(const wchar_t* sep) {
        // Saves at most 8 characters of the current separator; if GetLocaleInfoW fails, saved_
        // keeps its "." default.
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_, 8);
        ok_ = SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep) != 0;
    }
    // Restores the saved separator even when setting the new one failed.
    ~DecimalSeparatorScope() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_); }
    bool ok() const { return ok_; }

private:
    wchar_t saved_[8] = L".";
    bool ok_ = false;
};

TEST_F(IniStoreTest, TokenDateUsesTheUserDecimalSeparator) {
    for (const wchar_t* sep : {L",", L"."}) {
        DecimalSeparatorScope scope(sep);
        ASSERT_TRUE(scope.ok());
        // UserDecimalSeparator must see the changed user setting at once.
        ASSERT_EQ(UserDecimalSeparator(), static_cast<char16_t>(sep[0]));

        auto ini = OpenProfileIni(path_);
        SaveTokenDate(*ini, u"Anna", 45000.5, 31535999, UserDecimalSeparator());
        SaveAuthorization(*ini, *UserTokenVault(), u"Anna", u"token-XYZ", "42", "");
        // The date is written with the current separator, such as "45000,5" after ",".
        EXPECT_NE(FileText().find(std::string("LDateF=45000") + static_cast<char>(sep[0]) + "5\r\n"),
                  std::string::npos)
            << FileText();

        // The ini is reopened in each iteration, and the second iteration overwrites the first
        // one's values.
        const ImportSettings s = LoadImportSettings(*ini, *UserTokenVault(), u"Anna", 45001.5, UserDecimalSeparator());
        // Exact equality works because 45000.5 is exactly representable as a double.
        EXPECT_EQ(s.token_date, 45000.5);
        EXPECT_EQ(s.token, u"token-XYZ");
        EXPECT_EQ(s.user_id, "42");
    }
}

}  // namespace
}  // namespace brenvik
