#pragma once
// A status is a value: which text, and the arguments that fill it. Whatever shows it renders it
// once, in the host's language, from the one table (status_table.h); nothing assembles or
// parses status text.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/host_types.h"
#include "common/status_table.h"

namespace brenvik {

enum class Language { english, german };

// German when the host runs in German, English otherwise.
inline Language HostLanguage(TLang lang) { return lang == lgGer ? Language::german : Language::english; }

enum class StatusId {
#define BRENVIK_STATUS_ID(name, english, german) name,
    BRENVIK_STATUS_TABLE(BRENVIK_STATUS_ID, BRENVIK_STATUS_ID)
#undef BRENVIK_STATUS_ID
};

#define BRENVIK_STATUS_ONE(name, english, german) +1
inline constexpr size_t kStatusCount = 0 BRENVIK_STATUS_TABLE(BRENVIK_STATUS_ONE, BRENVIK_STATUS_ONE);
#undef BRENVIK_STATUS_ONE

struct Status {
    Status(StatusId id) : id(id) {}  // NOLINT: a status without arguments reads as its id
    Status(StatusId id, std::vector<std::u16string> args) : id(id), args(std::move(args)) {}
    friend bool operator==(const Status&, const Status&) = default;

    StatusId id;
    std::vector<std::u16string> args;  // %1, %2, ... in the text
};

// The text of the status in the language: "%<digit>" takes that argument (none: empty).
std::u16string RenderStatus(const Status& status, Language language);
// The table's text before the arguments are filled in.
const char16_t* StatusTemplate(StatusId id, Language language);

}  // namespace brenvik
