/*
 * Finds the module that contains this function's code, by its address.
 */
#include "win/this_module_win.h"

namespace brenvik::win {

HMODULE ThisModule() {
    HMODULE module = nullptr;
    // No reference is taken, so the handle needs no FreeLibrary.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace brenvik::win
