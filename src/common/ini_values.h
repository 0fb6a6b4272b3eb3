#pragma once
// The plug-in ini file's key names and value encodings, shared by the import window and the
// configuration dialog.
#include <cstdint>
#include <string>

namespace brenvik {

namespace ini_key {
inline constexpr char16_t kSettingsSection[] = u"Settings";
// The access token scrambled with kTokenKey, as versions before the protected one kept it: read
// once to move it over, then left empty (an older version finding it empty signs in anew).
inline constexpr char16_t kToken[] = u"ATokenNew";
// The access token sealed with the Windows user's key (base64).
inline constexpr char16_t kTokenProtected[] = u"ATokenProtected";
inline constexpr char16_t kUserId[] = u"UserID";
inline constexpr char16_t kMemberId[] = u"MemberID";
inline constexpr char16_t kDoLog[] = u"DoLog";
inline constexpr char16_t kMaxFiles[] = u"MaxFiles";
inline constexpr char16_t kTokenDate[] = u"LDateF";
inline constexpr char16_t kTokenExpire[] = u"TokenExpire";
inline constexpr char16_t kIe11Comp[] = u"IE11Comp";
// Ids of sessions handed to the host from a transaction that is not committed yet.
inline constexpr char16_t kHandedOver[] = u"HandedOver";
// The way a user's sessions are fetched: "list" once the service's transactions went; in
// [Settings], ImportMode "transaction" or "list" forces one for every user (for support).
inline constexpr char16_t kImportMode[] = u"ImportMode";
// [Settings]: sessions without a recording become FIT files built from their summaries ("1",
// the default) or are only counted ("0").
inline constexpr char16_t kSummaryFiles[] = u"SummaryFiles";
}  // namespace ini_key

// MaxFiles when the key is missing or no integer.
inline constexpr int32_t kDefaultMaxFiles = 50;

int32_t ParseIniInteger(const std::u16string& text, int32_t def);  // decimal, or hex after 0x/0X (>= 3 chars)
bool ParseIniBool(const std::u16string& text, bool def);

}  // namespace brenvik
