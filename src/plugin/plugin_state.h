#pragma once
// The global plug-in state the host fills through the exports; process-wide, empty or 0 at load.
#include <cstdint>
#include <string>

namespace brenvik {

struct PluginState {
    std::u16string InitDir;
    std::u16string PluginIniFile;
    std::u16string UserName;
    int32_t HostVersion = 0;
    std::u16string TargetDir;
    std::u16string SyncDir;
};

PluginState& Plugin();

}  // namespace brenvik
