#pragma once
// The driver of one import run: version gates, sync folder, the import window, the package.
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/host_types.h"

namespace brenvik {

// True when the host is too old for an import; the user has then been told so.
bool CheckHostVersion(TLang lang);

// The folder GetTempPathW reports ("" when it cannot).
std::u16string TempFolder();
// The user's queue under the temporary folder (UserSyncFolder).
std::u16string SyncFolderPath(const std::u16string& user_section);

// Runs the import and returns the number of exercises for the host. Failures other than the
// refusals it explains to the user raise exceptions; the export catches them.
int32_t CallImportDialog(HWND Wnd, const TRect& rect, uint8_t mode, TLang lang, const std::u16string& TargetDir,
                         uint8_t FullViewMode);

}  // namespace brenvik
