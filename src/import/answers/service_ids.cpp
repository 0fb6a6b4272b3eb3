/*
 * Checks ids against fixed character shapes before they are stored or used.
 */
#include "import/answers/service_ids.h"

namespace brenvik {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool UpperHex(char c) { return Digit(c) || (c >= 'A' && c <= 'F'); }

bool Guid(std::string_view id) {
    constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (id.size() != kShape.size()) return false;
    for (size_t i = 0; i < id.size(); ++i)
        if (kShape[i] == 'X' ? !UpperHex(id[i]) : id[i] != kShape[i]) return false;
    return true;
}

}  // namespace

bool ValidId(IdForm form, std::string_view id) {
    // The member id has its own fixed 38-character shape, so kMaxIdChars does not apply to it.
    if (form == IdForm::member_id) return Guid(id);
    if (id.empty() || id.size() > kMaxIdChars) return false;
    for (const char c : id) {
        const bool ok = form == IdForm::digits ? Digit(c) : Digit(c) || Letter(c) || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace brenvik
