#pragma once
// The window tests' program can save pictures of the windows in known states instead of running
// the tests (scripts/screenshots.sh): English, during a run and after a cancel, and German.

#include <QString>

namespace pw::app::testing {

// Saves PNG files into target (German ones into target/de); 0 when all were saved.
int SaveScreenshots(const QString& target);

}  // namespace pw::app::testing
