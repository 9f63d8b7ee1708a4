#pragma once
// What a split run on a worker thread reports, kept for the window to pick up at its own pace:
// the latest status text, the one before it (so that the last "Writing ..." before "Completed"
// is never lost), how much of the input has been read and, in a split by column value, how much
// of the rows set aside has been written since. The run's thread writes, the window's thread
// reads; the window shows what it finds about 30 times a second.

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>

#include "engine/job/run_texts.h"
#include "engine/run/split_run.h"

namespace pw::app {

class SplitStatusObserver final : public pw::engine::StatusLineObserver {
public:
    explicit SplitStatusObserver(std::stop_token stop) : stop_(std::move(stop)) {}

    // The run's thread.
    void status(const std::string& text) override;
    void progress(std::int64_t bytesRead, std::int64_t totalBytes) override;
    void rowsSetAside(const pw::engine::SetAsideBytes& bytes) override;
    std::stop_token stopToken() override { return stop_; }

    // The window's thread. The texts not shown yet, oldest first: while the run goes on only
    // the latest (the others are stale); at its end also the one before the last.
    QStringList TakeStatuses(bool runEnded);
    // Percent of the work done, 0-99 (100 is the run's end, which the window knows): the input
    // read, and rows set aside written as a second share of the work; -1 while the input's size
    // is unknown (a stream). Never less than the last answer, unless the run reads the input
    // again from its start (a second pass in another encoding).
    int Percent();

private:
    struct Text {
        QString text;
        std::uint64_t number = 0;  // 0: none yet
    };

    std::stop_token stop_;
    std::mutex mutex_;
    Text previous_;
    Text latest_;
    std::uint64_t shown_ = 0;  // number of the last text taken
    std::atomic<std::int64_t> bytesRead_{0};
    std::atomic<std::int64_t> totalBytes_{-1};
    mutable std::mutex setAsideMutex_;
    pw::engine::SetAsideBytes setAside_;
    // The window's thread: the last answer, and the bytes read it came from.
    int lastPercent_ = 0;
    std::int64_t lastRead_ = 0;
};

}  // namespace pw::app
