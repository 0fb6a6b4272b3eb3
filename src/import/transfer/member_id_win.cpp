/*
 * Takes a new GUID from CoCreateGuid, copies its fields into a GuidValue and formats it; a failing
 * HRESULT throws Error instead.
 */
#include <objbase.h>
#include <windows.h>

#include <cstring>

#include "common/error.h"
#include "import/transfer/member_id.h"

namespace brenvik {

std::string NewMemberId() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) throw Error("CoCreateGuid failed");
    GuidValue g;
    g.Data1 = guid.Data1;
    g.Data2 = guid.Data2;
    g.Data3 = guid.Data3;
    std::memcpy(g.Data4, guid.Data4, sizeof g.Data4);
    return FormatGuid(g);
}

}  // namespace brenvik
