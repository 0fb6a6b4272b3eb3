#pragma once
// Hides credentials in texts that are written down (the request log, the import window's
// protocol): the value of an Authorization header, and the values of the secret names
// (kSecretNames) in form bodies, queries and JSON answers, each replaced by kHiddenMark. The
// rest of the text stays byte for byte as it was.
#include <string>
#include <string_view>

#include "cloud/encoding/header_list.h"

namespace brenvik {

inline constexpr char kHiddenMark[] = "<hidden>";

// The names whose values are hidden: in `name=value` (a query or form body, the name standing
// alone, compared without case) and in `"name": value` (JSON).
inline constexpr std::string_view kSecretNames[] = {"code",          "access_token", "refresh_token",
                                                    "client_secret", "id_token"};

// `Authorization: <scheme> <credentials>` (and Proxy-Authorization) at the start of a line keeps
// its name and scheme: `Authorization: Bearer <hidden>`. Form, query and JSON values of the
// secret names: `code=<hidden>`, `"access_token":"<hidden>"`.
std::string RedactSecrets(std::string_view text);
std::u16string RedactSecrets(std::u16string_view text);

// A header list as it may be shown: the value of an Authorization entry becomes its scheme and
// the mark (its line ending kept), every other value goes through RedactSecrets.
THeaderList RedactHeaders(const THeaderList& headers);

}  // namespace brenvik
