/*
 * Builds the full-disk message for a folder: German when asked, English otherwise, and in both
 * cases it says nothing was lost.
 */
#include "common/disk_full.h"

namespace brenvik {

std::u16string DiskFullText(const std::u16string& folder, bool german) {
    if (german)
        return u"Nicht genug Speicherplatz in " + folder +
               u". Bitte Platz schaffen und erneut importieren; es ging nichts verloren.";
    return u"Not enough disk space in " + folder + u". Free some space and import again; nothing was lost.";
}

}  // namespace brenvik
