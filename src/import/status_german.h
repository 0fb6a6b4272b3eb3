#pragma once
// The German form of the status texts that tell the user what to do (consents, waits, files
// without data, refused redirects, broken files). The texts of the window's own steps keep
// their one form in every language.
#include <string>

namespace brenvik {

// The German text for a status text, or the text itself when it has none.
std::u16string GermanStatus(const std::u16string& text);

}  // namespace brenvik
