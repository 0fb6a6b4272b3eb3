/*
 * Checks how the service client keeps its five tokens: saved under fixed names in scrambled form,
 * loaded back over stale values, cleared, and packed into one scrambled string joined by
 * ampersands. Each persistence test runs once for the ini file and once for the registry through a
 * parameterized suite. One client writes and a fresh one reads, so only the stored text carries
 * the values. The helpers fill and read the tokens through the test client's exposed fields in the
 * order of the name table, so index i of any value array pairs with kNames[i].
 */
#include <gtest/gtest.h>

#include "client_test_support.h"
#include "cloud/tokens/token_stores.h"
#include "common/text.h"
#include "cloud/tokens/token_cipher.h"

namespace {
using namespace brenvik;
using client_test::OpenClient;

// The index order matches SetTokens and Tokens, so the stored-form checks can read each name at
// the same index as its value.
const char16_t* const kNames[5] = {u"ACCESS_TOKEN", u"AUTH_TOKEN", u"ACCESS_TOKEN_SECRET", u"AUTH_TOKEN_SECRET",
                                   u"REFRESH_TOKEN"};

// Fills the five tokens in the order the stored names list them.
void SetTokens(OpenClient& c, const std::u16string (&v)[5]) {
    c.FToken_Access = v[0];
    c.FToken_Auth = v[1];
    c.FToken_Access_Secret = v[2];
    c.FToken_Auth_Secret = v[3];
    c.FToken_Refresh = v[4];
}

// Returns the tokens in kNames order, so a whole set compares against a value array in one
// expectation.
std::vector<std::u16string> Tokens(const OpenClient& c) {
    return {c.FToken_Access, c.FToken_Auth, c.FToken_Access_Secret, c.FToken_Auth_Secret, c.FToken_Refresh};
}

// Opens the same store the client writes to, so the test reads the saved text directly and not
// through the client.
std::unique_ptr<IniStore> Open(TPersistLocation where, const std::u16string& key) {
    return where == plIniFile ? OpenTokenIni(key) : OpenTokenRegistry(key);
}

class TokenPersistence : public ::testing::TestWithParam<TPersistLocation> {};

TEST_P(TokenPersistence, SavedTokensComeBackScrambledUnderTheirNames) {
    const std::u16string key = GetParam() == plIniFile ? u"C:\\cfg\\round.ini" : u"Software\\Brenvik\\Round";
    OpenClient saver;
    saver.PersistTokens().Location = GetParam();
    saver.PersistTokens().Key = key;
    saver.PersistTokens().Section = u"user";
    // The empty second token shows that an empty value is still written: reading it gives "" and
    // not the "<missing>" default. The other values add a non-ASCII letter and an ampersand.
    const std::u16string values[5] = {u"acc\u00e4ss", u"", u"acc-secret", u"auth-secret", u"refresh&more"};
    // Scrambled with the key 8164 (code page 1252 bytes) by a separate implementation.
    const std::u16string stored[5] = {u"+Jpg8acy", u"", u"+Jpg1Z6jmJLPJC", u"+RoFdcpW5mJIf1I", u"tFC9i6/gkiDI1KqX"};
    SetTokens(saver, values);
    saver.SaveTokens();

    auto store = Open(GetParam(), key);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(store->ReadString(u"user", kNames[i], u"<missing>"), stored[i]) << i;

    OpenClient loader;
    loader.SetPersistTokens(saver.PersistTokens());
    // Stale values show that LoadTokens overwrites every token instead of keeping the ones already
    // set.
    const std::u16string stale[5] = {u"x", u"x", u"x", u"x", u"x"};
    SetTokens(loader, stale);
    loader.LoadTokens();
    EXPECT_EQ(Tokens(loader), std::vector<std::u16string>(std::begin(values), std::end(values)));

    // Clearing empties both the fields and the stored values; the names read back as "" rather
    // than "<missing>", so they stay present with empty values.
    saver.ClearTokens();
    EXPECT_EQ(Tokens(saver), std::vector<std::u16string>(5));
    for (const char16_t* name : kNames) EXPECT_EQ(store->ReadString(u"user", name, u"<missing>"), u"");
}

// When nothing is stored under the key and section, loading still replaces the stale tokens, with
// empty strings.
TEST_P(TokenPersistence, MissingValuesEmptyTheTokens) {
    OpenClient c;
    c.PersistTokens().Location = GetParam();
    c.PersistTokens().Key = u"Software\\Brenvik\\Nothing";
    c.PersistTokens().Section = u"none";
    const std::u16string stale[5] = {u"x", u"x", u"x", u"x", u"x"};
    SetTokens(c, stale);
    c.LoadTokens();
    EXPECT_EQ(Tokens(c), std::vector<std::u16string>(5));
}

// With an empty key or an empty section, saving writes nothing, and loading leaves the fields
// exactly as the test set them just before.
TEST_P(TokenPersistence, EmptyKeyOrSectionDoesNothing) {
    const std::u16string values[5] = {u"a", u"b", u"c", u"d", u"e"};
    for (const auto& [key, section] : {std::pair<std::u16string, std::u16string>{u"", u"sec"},
                                       std::pair<std::u16string, std::u16string>{u"Software\\Brenvik\\NoSec", u""}}) {
        OpenClient c;
        c.PersistTokens().Location = GetParam();
        c.PersistTokens().Key = key;
        c.PersistTokens().Section = section;
        SetTokens(c, values);
        c.SaveTokens();
        c.ClearTokens();
        EXPECT_EQ(Open(GetParam(), key)->ReadString(section, u"ACCESS_TOKEN", u"<missing>"), u"<missing>");
        SetTokens(c, values);
        c.LoadTokens();
        EXPECT_EQ(Tokens(c), std::vector<std::u16string>(std::begin(values), std::end(values)));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, TokenPersistence, ::testing::Values(plIniFile, plRegistry));

TEST(TokensAsString, JoinsTheFiveTokensInOrder) {
    OpenClient c;
    // A fresh client's five empty tokens are still joined with four separators before scrambling.
    EXPECT_EQ(c.TokensAsString(), u"18Jt9B");  // "&&&&" scrambled with the key 4938
    const std::u16string values[5] = {u"A1", u"B\u00e42", u"C3", u"D4", u"E5"};
    SetTokens(c, values);
    // Decrypting with the same key gives back the plain join; the \xe4 byte shows that the
    // non-ASCII letter passes through the code-page conversion as one byte.
    EXPECT_EQ(Decrypt(u16_to_ansi(c.TokensAsString()), 4938), "A1&B\xe4" "2&C3&D4&E5");

    OpenClient back;
    back.SetTokensAsString(c.TokensAsString());
    EXPECT_EQ(Tokens(back), std::vector<std::u16string>(std::begin(values), std::end(values)));
}

// The pieces fill the tokens from the first one, and the last piece always goes to the refresh
// token. For example, "a&b" gives "a" and "b" with three empty tokens between them, while
// "a&b&c&d&e&f" keeps "e&f" whole in the fifth token. The stale values show that tokens with no
// piece are emptied.
TEST(TokensAsString, WritingSplitsAtTheAmpersands) {
    const struct {
        const char* plain;
        std::vector<std::u16string> tokens;
    } cases[] = {
        {"&&&&", {u"", u"", u"", u"", u""}},
        {"whole", {u"", u"", u"", u"", u"whole"}},
        {"a&b", {u"a", u"", u"", u"", u"b"}},
        {"a&b&c&d&e&f", {u"a", u"b", u"c", u"d", u"e&f"}},
    };
    for (const auto& k : cases) {
        OpenClient c;
        const std::u16string stale[5] = {u"x", u"x", u"x", u"x", u"x"};
        SetTokens(c, stale);
        c.SetTokensAsString(ansi_to_u16(Encrypt(k.plain, 4938)));
        EXPECT_EQ(Tokens(c), k.tokens) << k.plain;
    }
}

}  // namespace
