// The user's vault through the platform's Data Protection API, and the stored token written and
// read through the real profile-string ini file.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cloud/tokens/stored_token.h"
#include "cloud/tokens/token_vault.h"
#include "common/ini_store.h"
#include "common/text.h"
#include "win/unique_handle_win.h"

namespace brenvik {
namespace {

// Must match the vault's entropy. The tests below show that values sealed with other entropy, or
// with none, do not open.
const std::string kEntropy = "Brenvik access token, sealed for one Windows user";

DATA_BLOB Blob(const std::string& s) {
    // Points into the string's own buffer, so the blob is valid only while the string lives and is
    // unchanged.
    return DATA_BLOB{static_cast<DWORD>(s.size()), reinterpret_cast<BYTE*>(const_cast<char*>(s.data()))};
}

// Opens a value as any program of the same user could, with or without the entropy.
std::optional<std::string> OpenDirectly(const std::string& sealed, const std::string* entropy,
                                        std::wstring* description = nullptr) {
    DATA_BLOB in = Blob(sealed), out{};
    DATA_BLOB salt = entropy ? Blob(*entropy) : DATA_BLOB{};
    LPWSTR descr = nullptr;
    // No entropy is passed when entropy is null. CRYPTPROTECT_UI_FORBIDDEN keeps the call from
    // prompting. Any failure gives nullopt.
    if (!CryptUnprotectData(&in, &descr, entropy ? &salt : nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    // Both buffers the API returns are handed to owners before the data is copied out, so they are
    // released on every path out.
    const win::unique_hlocal data_owner(out.pbData), descr_owner(descr);
    if (description && descr) *description = descr;
    return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

// Seals as another program of the same user might, with the description "other" and optional
// entropy.
std::string SealDirectly(const std::string& plain, const std::string* entropy) {
    DATA_BLOB in = Blob(plain), out{};
    DATA_BLOB salt = entropy ? Blob(*entropy) : DATA_BLOB{};
    EXPECT_TRUE(
        CryptProtectData(&in, L"other", entropy ? &salt : nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    const win::unique_hlocal owner(out.pbData);
    return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

TEST(UserTokenVault, SealsWithTheUsersKeyTheEntropyAndADescription) {
    const auto vault = UserTokenVault();
    const auto sealed = vault->Protect("tok-40401-abcdef");
    ASSERT_TRUE(sealed);
    // The sealed bytes must not contain the plain token.
    EXPECT_EQ(sealed->find("tok-40401"), std::string::npos);
    EXPECT_EQ(vault->Unprotect(*sealed), std::optional<std::string>("tok-40401-abcdef"));

    std::wstring description;
    EXPECT_EQ(OpenDirectly(*sealed, &kEntropy, &description), std::optional<std::string>("tok-40401-abcdef"));
    EXPECT_EQ(description, L"Brenvik access token");
    // Without the plug-in's entropy the value does not open, and one sealed without it does
    // not open in the plug-in.
    EXPECT_EQ(OpenDirectly(*sealed, nullptr), std::nullopt);
    EXPECT_EQ(vault->Unprotect(SealDirectly("tok-40401-abcdef", nullptr)), std::nullopt);
    EXPECT_EQ(vault->Unprotect(SealDirectly("tok-40401-abcdef", &kEntropy)),
              std::optional<std::string>("tok-40401-abcdef"));
}

TEST(UserTokenVault, ADamagedValueDoesNotOpen) {
    const auto vault = UserTokenVault();
    // value_or("") turns a failed seal into an empty string, which the assertion then rejects.
    const std::string sealed = vault->Protect("tok-40401-abcdef").value_or("");
    ASSERT_FALSE(sealed.empty());
    std::string flipped = sealed;
    // Flips one bit near the end. The damaged copy, a half-length copy and plain text must all
    // fail to open.
    flipped[flipped.size() - 3] = static_cast<char>(flipped[flipped.size() - 3] ^ 0x40);
    EXPECT_EQ(vault->Unprotect(flipped), std::nullopt);
    EXPECT_EQ(vault->Unprotect(sealed.substr(0, sealed.size() / 2)), std::nullopt);
    EXPECT_EQ(vault->Unprotect("garbage"), std::nullopt);
}

TEST(StoredTokenFile, RoundTripThroughTheProfileIni) {
    const auto dir = std::filesystem::temp_directory_path() / "brenvik-token-vault-test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "plugin.ini";
    // Removes any file left by an earlier run, so the ini starts empty.
    std::filesystem::remove(path);
    {
        auto ini = OpenProfileIni(utf8_to_u16(path.string()));
        ini->WriteString(u"Anna", u"ATokenNew", u"rRBuOdeGf+lS");  // "token-XYZ", scrambled
        const StoredToken old = ReadStoredToken(*ini, *UserTokenVault(), u"Anna");
        EXPECT_EQ(old.token, u"token-XYZ");
        EXPECT_EQ(old.source, StoredTokenSource::scrambled);
        // Rewriting the scrambled token stores it sealed, as the next read shows.
        EXPECT_TRUE(WriteStoredToken(*ini, *UserTokenVault(), u"Anna", old.token));
        const StoredToken back = ReadStoredToken(*ini, *UserTokenVault(), u"Anna");
        EXPECT_EQ(back.token, u"token-XYZ");
        EXPECT_EQ(back.source, StoredTokenSource::sealed);
    }
    std::string text;
    {
        // Reads the raw file bytes, to see exactly what was stored.
        FILE* f = _wfopen(path.wstring().c_str(), L"rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
    }
    EXPECT_NE(text.find("ATokenProtected="), std::string::npos) << text;
    // The scrambled entry is left empty. The file uses CRLF line ends.
    EXPECT_NE(text.find("ATokenNew=\r\n"), std::string::npos) << text;
    // Neither the plain token nor its scrambled form remains anywhere in the file.
    EXPECT_EQ(text.find("token-XYZ"), std::string::npos) << text;
    EXPECT_EQ(text.find("rRBuOdeGf+lS"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brenvik
