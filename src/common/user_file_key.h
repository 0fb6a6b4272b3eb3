#pragma once
// The one rule that turns a host user's ini section into a part of a file or folder name: every
// file of ours that belongs to one user (the bookkeeping, the sync folder) is named by it.
#include <string>

namespace brenvik {

// Letters, digits, '-' and '_' of the section are kept; every other character is written as '%'
// and its four hex digits (UTF-16), so the part is safe on any file system and differs for each
// section ("J\u00f6rg M." -> "J%00F6rg%0020M%002E").
std::u16string UserFileKey(const std::u16string& user_section);

}  // namespace brenvik
