#pragma once
// The window's words for a run's warnings, in the interface language; with no language loaded
// they read as the command line writes them.

#include <QString>

#include "engine/job/split_job.h"

namespace pw::app {

// A warning as the window shows it (without the full stop the completion box adds).
QString RunWarningText(const pw::engine::RunWarning& warning);

}  // namespace pw::app
