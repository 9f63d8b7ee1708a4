/*
 * Hands a run's reports from one thread to another: the last two status texts sit under a mutex
 * and carry rising numbers that tell new from shown, while the byte counts are independent relaxed
 * atomics.
 */
#include "app/split_status_observer.h"

#include <algorithm>

namespace pw::app {

void SplitStatusObserver::status(const std::string& text) {
    const QString converted = QString::fromStdString(text);
    const std::lock_guard lock(mutex_);
    previous_ = std::move(latest_);
    latest_ = Text{converted, previous_.number + 1};
}

void SplitStatusObserver::progress(std::int64_t bytesRead, std::int64_t totalBytes) {
    totalBytes_.store(totalBytes, std::memory_order_relaxed);
    bytesRead_.store(bytesRead, std::memory_order_relaxed);
}

QStringList SplitStatusObserver::TakeStatuses(bool runEnded) {
    const std::lock_guard lock(mutex_);
    QStringList texts;
    // With texts 7 and 8 held and shown_ at 6, a running split yields only 8, an ended one 7 and
    // then 8; shown_ becomes 8 either way.
    if (runEnded && previous_.number > shown_) texts << previous_.text;
    if (latest_.number > shown_) texts << latest_.text;
    shown_ = latest_.number;
    return texts;
}

int SplitStatusObserver::Percent() const {
    const std::int64_t total = totalBytes_.load(std::memory_order_relaxed);
    const std::int64_t read = bytesRead_.load(std::memory_order_relaxed);
    if (total < 0) return -1;
    if (total == 0 || read <= 0) return 0;
    if (read >= total) return 100;
    // Long double: read * 100 could leave 64 bits for inputs of exabytes. Not done is below 100.
    const auto percent = static_cast<int>(static_cast<long double>(read) * 100 / total);
    return std::clamp(percent, 0, 99);
}

}  // namespace pw::app
