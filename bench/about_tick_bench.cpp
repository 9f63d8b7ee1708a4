// CPU time of one tick of the About window's falling letters, at the window's default size, on
// its own surface (what each 50 ms tick costs the interface thread, painting to screen aside).

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "about/about_box.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"

namespace {

void AboutBoxTick(benchmark::State& state) {
    pw::platform::FakeDialogs dialogs;
    pw::platform::FakeShell shell;
    const QTemporaryDir folder;
    pw::about::TAboutBox box(dialogs, shell, folder.path());
    box.tmTimer->stop();
    for (auto _ : state) box.tmTimerTimer();
    state.counters["drops"] = box.Rain().dropCount();
    state.counters["columns"] = box.Rain().matrixWidth();
    state.counters["rows"] = box.Rain().matrixHeight();
}
BENCHMARK(AboutBoxTick)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
