// Placeholder export table; replaced by the full set of exports.
#include <windows.h>

extern "C" int __stdcall Export_GetVersion() { return 783; }
