#include "plugin/plugin_state.h"

namespace brenvik {

PluginState& Plugin() {
    static PluginState state;
    return state;
}

std::u16string AddBackslash(const std::u16string& s) {
    if (s.empty() || s.back() == u'\\') return s;
    return s + u'\\';
}

}  // namespace brenvik
