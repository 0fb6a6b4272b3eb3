/*
 * One process-wide PluginState, created on the first call to Plugin.
 */
#include "plugin/plugin_state.h"

namespace brenvik {

PluginState& Plugin() {
    static PluginState state;
    return state;
}

}  // namespace brenvik
