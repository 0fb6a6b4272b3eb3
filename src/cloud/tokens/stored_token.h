#pragma once
// The access token kept in the user's section of the plug-in ini file, one rule for every
// reader (the import, the configuration dialog and its revoke): ATokenProtected holds it sealed
// by the user's vault (base64); ATokenNew is the scrambled form of older versions, read only to
// move it over and emptied once the sealed value is written.
#include <string>

#include "cloud/tokens/token_vault.h"
#include "common/ini_store.h"

namespace brenvik {

enum class StoredTokenSource {
    none,        // neither key holds a value
    sealed,      // ATokenProtected opened
    scrambled,   // ATokenNew of an older version: to be written sealed
    unreadable,  // ATokenProtected did not open (another user or machine, or damaged): no token
};

struct StoredToken {
    std::u16string token;  // empty unless sealed or scrambled
    StoredTokenSource source = StoredTokenSource::none;
};

// A scrambled ATokenNew wins over a sealed value: only an older version run after this one
// writes it, with a newer sign-in.
StoredToken ReadStoredToken(IniStore& ini, const TokenVault& vault, const std::u16string& section);

// Writes the token sealed (empty for none), then empties ATokenNew. When the vault refuses,
// nothing is kept (both keys empty: the next run signs in) and the result is false; the token is
// never written in a form that anyone reading the file could open.
bool WriteStoredToken(IniStore& ini, const TokenVault& vault, const std::u16string& section,
                      const std::u16string& token);

// Empties both keys (the dialog's reset).
void ClearStoredToken(IniStore& ini, const std::u16string& section);

// The protocol line for a sealed value that did not open; it never holds the value.
inline constexpr char16_t kUnreadableTokenLine[] =
    u"Stored sign-in unreadable (sealed for another Windows user or computer, or damaged): signing in anew";
// The protocol line for a token the vault refused to seal.
inline constexpr char16_t kUnsealedTokenLine[] =
    u"Sign-in not stored: the token could not be sealed for this Windows user";

}  // namespace brenvik
