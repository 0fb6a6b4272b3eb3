// The stored token: sealed for the user in ATokenProtected, the scrambled ATokenNew of older
// versions read once and emptied, and every value that does not open counting as none.
#include "cloud/tokens/stored_token.h"

#include <gtest/gtest.h>

#include "cloud/encoding/digest.h"
#include "cloud/tokens/token_cipher.h"
#include "common/text.h"
#include "memory_ini.h"

namespace brenvik {
namespace {

const std::u16string kUser = u"Anna";

class RefusingVault final : public TokenVault {
public:
    std::optional<std::string> Protect(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> Unprotect(std::string_view) const override { return std::nullopt; }
};

// No value of the file holds the token, nor anything that unscrambles to it.
void ExpectNoReadableCopy(const test::MemoryIni& ini, const std::string& token) {
    for (const auto& [key, value] : ini.values) {
        const std::string text = u16_to_ansi(value);
        EXPECT_EQ(text.find(token), std::string::npos) << u16_to_utf8(key.second);
        EXPECT_NE(Decrypt(text, kTokenKey), token) << u16_to_utf8(key.second);
    }
}

TEST(StoredToken, WrittenSealedAndReadBackOnlyByTheSameUser) {
    test::MemoryIni ini;
    ini.values[{kUser, u"ATokenNew"}] = u"rRBuOdeGf+lS";  // "token-XYZ" from an older version
    EXPECT_TRUE(WriteStoredToken(ini, *UserTokenVault(), kUser, u"token-XYZ"));
    EXPECT_EQ(ini.Get(kUser, u"ATokenNew"), std::u16string());
    const std::u16string sealed = ini.Get(kUser, u"ATokenProtected").value_or(u"");
    EXPECT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find_first_not_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::u16string::npos);
    ExpectNoReadableCopy(ini, "token-XYZ");

    const StoredToken mine = ReadStoredToken(ini, *UserTokenVault(), kUser);
    EXPECT_EQ(mine.token, u"token-XYZ");
    EXPECT_EQ(mine.source, StoredTokenSource::sealed);
    const StoredToken theirs = ReadStoredToken(ini, *StandInTokenVault("someone-else"), kUser);
    EXPECT_EQ(theirs.token, u"");
    EXPECT_EQ(theirs.source, StoredTokenSource::unreadable);
}

TEST(StoredToken, WhichKeyIsReadAndWhatDoesNotOpen) {
    test::MemoryIni here;
    WriteStoredToken(here, *UserTokenVault(), kUser, u"sealed-tok");
    const std::u16string sealed = *here.Get(kUser, u"ATokenProtected");
    std::u16string flipped = sealed;
    flipped[sealed.size() / 2] = flipped[sealed.size() / 2] == u'A' ? u'B' : u'A';
    const std::u16string sealed_empty = ascii_to_u16(digest::Base64(UserTokenVault()->Protect("").value()));
    const struct {
        const char* name;
        std::u16string protected_value, scrambled;
        std::u16string token;
        StoredTokenSource source;
    } cases[] = {
        {"nothing stored", u"", u"", u"", StoredTokenSource::none},
        {"sealed", sealed, u"", u"sealed-tok", StoredTokenSource::sealed},
        {"scrambled by an older version", u"", u"rRBuOdeGf+lS", u"token-XYZ", StoredTokenSource::scrambled},
        // An older version run after this one signed in anew: its token is the newer one.
        {"both", sealed, u"rRBuOdeGf+lS", u"token-XYZ", StoredTokenSource::scrambled},
        {"one character changed", flipped, u"", u"", StoredTokenSource::unreadable},
        {"cut short", sealed.substr(0, sealed.size() - 4), u"", u"", StoredTokenSource::unreadable},
        {"no base64", u"not base64!", u"", u"", StoredTokenSource::unreadable},
        {"fill in the middle", u"QQ==QUFB", u"", u"", StoredTokenSource::unreadable},
        {"empty sealed bytes", u"====", u"", u"", StoredTokenSource::unreadable},
        // Sealed properly, but no token: nothing to send, as if the value had not opened.
        {"an empty token sealed", sealed_empty, u"", u"", StoredTokenSource::unreadable},
    };
    for (const auto& c : cases) {
        test::MemoryIni ini;
        ini.values[{kUser, u"ATokenProtected"}] = c.protected_value;
        ini.values[{kUser, u"ATokenNew"}] = c.scrambled;
        const StoredToken t = ReadStoredToken(ini, *UserTokenVault(), kUser);
        EXPECT_EQ(t.token, c.token) << c.name;
        EXPECT_EQ(t.source, c.source) << c.name;
    }
}

TEST(StoredToken, AVaultThatRefusesKeepsNoTokenAtAll) {
    test::MemoryIni ini;
    ini.values[{kUser, u"ATokenNew"}] = u"rRBuOdeGf+lS";
    ini.values[{kUser, u"ATokenProtected"}] = u"b2xk";
    EXPECT_FALSE(WriteStoredToken(ini, RefusingVault(), kUser, u"token-XYZ"));
    EXPECT_EQ(ini.Get(kUser, u"ATokenProtected"), std::u16string());
    EXPECT_EQ(ini.Get(kUser, u"ATokenNew"), std::u16string());

    // No token to keep is no refusal.
    EXPECT_TRUE(WriteStoredToken(ini, RefusingVault(), kUser, u""));

    ini.values[{kUser, u"ATokenNew"}] = u"rRBuOdeGf+lS";
    ini.values[{kUser, u"ATokenProtected"}] = u"b2xk";
    ClearStoredToken(ini, kUser);
    EXPECT_EQ(ReadStoredToken(ini, *UserTokenVault(), kUser).source, StoredTokenSource::none);
}

}  // namespace
}  // namespace brenvik
