#pragma once
// Writes a downloaded body to its file (created, or replaced when it exists); a failure
// raises the platform's input/output error.
#include <string>

namespace brenvik {

void WriteDownloadFile(const std::u16string& path, const std::string& bytes);
// Removes the file a download would have written (a redirect is no file); a missing file is
// no failure.
void RemoveDownloadFile(const std::u16string& path);

}  // namespace brenvik
