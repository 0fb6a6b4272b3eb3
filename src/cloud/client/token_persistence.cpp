// Token persistence and the tokens-as-text form: the five tokens in one fixed order, each
// scrambled with the shared token scrambling.
#include <array>

#include "cloud/client/service_client.h"
#include "cloud/tokens/token_stores.h"
#include "common/text.h"
#include "cloud/tokens/token_cipher.h"

namespace brenvik {
namespace {

std::unique_ptr<IniStore> open_store(const TPersistTokens& where) {
    // There is no store without both a key and a section, nor for any other location, and Save and
    // Load then do nothing.
    if (where.Key.empty() || where.Section.empty()) return nullptr;
    switch (where.Location) {
    case plIniFile: return OpenTokenIni(where.Key);
    case plRegistry: return OpenTokenRegistry(where.Key);
    }
    return nullptr;
}

}  // namespace

void TServiceClient::SaveTokens() {
    auto store = open_store(*FPersistTokens);
    if (!store) return;
    // Each of the five tokens is written under its fixed name, empty ones too, so stale values in
    // the store are overwritten.
    const std::array<std::pair<const char16_t*, const std::u16string*>, 5> tokens{{
        {u"ACCESS_TOKEN", &FToken_Access},
        {u"AUTH_TOKEN", &FToken_Auth},
        {u"ACCESS_TOKEN_SECRET", &FToken_Access_Secret},
        {u"AUTH_TOKEN_SECRET", &FToken_Auth_Secret},
        {u"REFRESH_TOKEN", &FToken_Refresh},
    }};
    for (const auto& [name, field] : tokens)
        store->WriteString(FPersistTokens->Section, name, ansi_to_u16(Encrypt(u16_to_ansi(*field), kTokenKey)));
}

void TServiceClient::LoadTokens() {
    auto store = open_store(*FPersistTokens);
    if (!store) return;
    const std::array<std::pair<const char16_t*, std::u16string*>, 5> tokens{{
        {u"ACCESS_TOKEN", &FToken_Access},
        {u"AUTH_TOKEN", &FToken_Auth},
        {u"ACCESS_TOKEN_SECRET", &FToken_Access_Secret},
        {u"AUTH_TOKEN_SECRET", &FToken_Auth_Secret},
        {u"REFRESH_TOKEN", &FToken_Refresh},
    }};
    for (const auto& [name, field] : tokens) {
        // Every one of the five fields is replaced, whether or not its entry was stored, since
        // absent entries are read as empty text.
        const std::u16string stored = store->ReadString(FPersistTokens->Section, name, u"");
        *field = ansi_to_u16(Decrypt(u16_to_ansi(stored), kTokenKey));
    }
}

void TServiceClient::ClearTokens() {
    FToken_Access.clear();
    FToken_Auth.clear();
    FToken_Auth_Secret.clear();
    FToken_Access_Secret.clear();
    FToken_Refresh.clear();
    // Persists the emptied tokens as well, so a configured store is wiped along with the fields.
    SaveTokens();
}

std::u16string TServiceClient::TokensAsString() const {
    // The fields are joined in the order SetTokensAsString reads them, so "a", "b", "", "", "r"
    // give "a&b&&&r". The result is scrambled with kTokenTextKey, not the store's kTokenKey.
    const std::u16string joined = FToken_Access + u"&" + FToken_Auth + u"&" + FToken_Access_Secret + u"&" +
                                  FToken_Auth_Secret + u"&" + FToken_Refresh;
    return ansi_to_u16(Encrypt(u16_to_ansi(joined), kTokenTextKey));
}

void TServiceClient::SetTokensAsString(const std::u16string& Value) {
    std::u16string rest = ansi_to_u16(Decrypt(u16_to_ansi(Value), kTokenTextKey));
    // Each of the first four takes the text before the next "&" (empty when none is left).
    for (std::u16string* field : {&FToken_Access, &FToken_Auth, &FToken_Access_Secret, &FToken_Auth_Secret}) {
        // Tracing "a&b": Access takes "a", no "&" remains so the next three are cleared, and
        // Refresh receives "b".
        const size_t amp = rest.find(u'&');
        if (amp == std::u16string::npos) {
            field->clear();
        } else {
            *field = rest.substr(0, amp);
            rest.erase(0, amp + 1);
        }
    }
    // The refresh token takes whatever text is left, any further "&" included.
    FToken_Refresh = rest;
}

}  // namespace brenvik
