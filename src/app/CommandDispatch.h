#pragma once

#include "cli/CommandLine.h"

namespace velnora {

// Runs the sub-command named in arguments[1]; returns the process exit status.
int dispatch(const QStringList& arguments, cli::Io& io);

} // namespace velnora
