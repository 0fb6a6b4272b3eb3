#pragma once
// The hand-over package: a ZIP archive with one Deflate entry per file of the sync folder.
#include <string>
#include <vector>

namespace brenvik {

class PackingWorker;

// Replaces the file at packagePath by an archive holding folder\name for each name, in list
// order, under the bare name. Listed folders are not files and are left out. Returns the
// names packed. Entries the worker deflated already are only assembled; the others are
// deflated here (through a worker of the call's own when none is given). Raises
// brenvik::Error (naming the file and the reason) when the package or a source file cannot
// be written or read; a partly written package is removed first.
std::vector<std::u16string> PackFiles(const std::u16string& packagePath, const std::u16string& folder,
                                      const std::vector<std::u16string>& names, PackingWorker* worker = nullptr);

}  // namespace brenvik
