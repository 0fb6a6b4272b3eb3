/*
 * Expands the status table macro into rows of English and German templates in StatusId order, and
 * renders a status by filling its template with the arguments.
 */
#include "common/status.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace brenvik {
namespace {

struct Row {
    const char16_t* english;
    const char16_t* german;
};

#define BRENVIK_STATUS_ROW(name, english, german) Row{english, german},
constexpr Row kRows[] = {BRENVIK_STATUS_TABLE(BRENVIK_STATUS_ROW, BRENVIK_STATUS_ROW)};
#undef BRENVIK_STATUS_ROW

// These compile-time checks keep the rows in step with StatusId and forbid an empty text in either
// language.
static_assert(std::size(kRows) == kStatusCount, "every status has its row");

constexpr bool EveryRowHasBothTexts() {
    for (const Row& row : kRows)
        if (row.english[0] == u'\0' || row.german[0] == u'\0') return false;
    return true;
}
static_assert(EveryRowHasBothTexts(), "every status has an English and a German text");

}  // namespace

const char16_t* StatusTemplate(StatusId id, Language language) {
    const auto index = static_cast<size_t>(id);
    if (index >= std::size(kRows)) return u"";
    return language == Language::german ? kRows[index].german : kRows[index].english;
}

std::u16string RenderStatus(const Status& status, Language language) {
    const std::u16string_view pattern = StatusTemplate(status.id, language);
    std::u16string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        // Only "%" followed by one digit 1 to 9 is a placeholder, so "%10" is argument 1 then "0",
        // and "%0" or a lone "%" is copied as is; "Exercises: %1" with {"12"} gives "Exercises:
        // 12".
        if (c == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
            const auto arg = static_cast<size_t>(pattern[++i] - u'1');
            if (arg < status.args.size()) text += status.args[arg];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace brenvik
