#pragma once
// The forms the service documents for the ids it hands out, and the one check every id passes
// before it is stored (bookkeeping, ini) or used to name a session: an id of another form could
// carry a line break or a separator into what is stored, or stand for a session under a name
// that no later run recognises.
#include <string_view>

namespace brenvik {

enum class IdForm {
    digits,     // transaction ids, the exercise ids of a transaction's list, the user id
    list_id,    // the exercise list's ids: letters, digits, '-' and '_'
    member_id,  // the member id as the plug-in makes it: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
};

// At most this many characters in any id (the service's are far shorter).
inline constexpr size_t kMaxIdChars = 64;

bool ValidId(IdForm form, std::string_view id);

}  // namespace brenvik
