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
    if (bytesRead < bytesRead_.load(std::memory_order_relaxed)) {
        // The input is read again from its start: what the first pass set aside is gone.
        const std::lock_guard lock(setAsideMutex_);
        setAside_ = {};
    }
    totalBytes_.store(totalBytes, std::memory_order_relaxed);
    bytesRead_.store(bytesRead, std::memory_order_relaxed);
}

void SplitStatusObserver::rowsSetAside(const pw::engine::SetAsideBytes& bytes) {
    const std::lock_guard lock(setAsideMutex_);
    setAside_ = bytes;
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

int SplitStatusObserver::Percent() {
    const std::int64_t total = totalBytes_.load(std::memory_order_relaxed);
    const std::int64_t read = bytesRead_.load(std::memory_order_relaxed);
    if (total < 0) return -1;
    if (total == 0 || read <= 0) return 0;
    pw::engine::SetAsideBytes setAside;
    {
        const std::lock_guard lock(setAsideMutex_);
        setAside = setAside_;
    }
    // Long double: read * 100 could leave 64 bits for inputs of exabytes.
    long double done = std::min<long double>(static_cast<long double>(read) / total, 1);
    if (setAside.setAside > 0 && setAside.taken > 0) {
        // Each byte set aside is written once more after the input has ended: the rows taken so
        // far and those to write again are the work the part read so far stands for.
        done *= static_cast<long double>(setAside.taken + std::min(setAside.written, setAside.setAside)) /
                static_cast<long double>(setAside.taken + setAside.setAside);
    }
    // The last package is written when the run has ended: until then it is below 100. The share
    // of rows set aside grows as they come, which must not take the bar back.
    int percent = std::clamp(static_cast<int>(done * 100), 0, 99);
    if (read >= lastRead_) percent = std::max(percent, lastPercent_);
    lastRead_ = read;
    lastPercent_ = percent;
    return percent;
}

}  // namespace pw::app
