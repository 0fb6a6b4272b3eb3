#include "plugin/bitmap_exchange_win.h"

#include "win/this_module_win.h"

namespace brenvik {

HBITMAP LoadResourceBitmap(const wchar_t* name) {
    // A DIB section keeps the resource's 8-bit palette picture as it is.
    return static_cast<HBITMAP>(LoadImageW(win::ThisModule(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

bool ExchangeBitmap(HBITMAP* handle, const wchar_t* name) {
    if (!handle) return false;
    HBITMAP fresh = LoadResourceBitmap(name);
    if (!fresh) return false;
    if (*handle) DeleteObject(*handle);
    *handle = fresh;
    return true;
}

}  // namespace brenvik
