#pragma once
// The commands of plugin-host; each returns the process exit code.
#include "options.h"
#include "transcript.h"

namespace host {

int RunInfo(const Options& o, Transcript& t);
int RunImport(const Options& o, Transcript& t);
int RunConfig(const Options& o, Transcript& t);

}  // namespace host
