#pragma once
// The plug-in's pictures: the bitmap resources "DEVICON" and "DEVIMG" of this module.
#include <windows.h>

namespace brenvik {

// A new 8-bit DIB section of the named bitmap resource; null when it cannot be loaded.
HBITMAP LoadResourceBitmap(const wchar_t* name);

// Replaces the bitmap at *handle by a new copy of the named resource: the new bitmap is loaded,
// the incoming one (if any) is deleted and the new handle stored; the caller owns it. Returns
// false without touching anything when handle is null or the resource cannot be loaded.
bool ExchangeBitmap(HBITMAP* handle, const wchar_t* name);

}  // namespace brenvik
