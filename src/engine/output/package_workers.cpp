/*
 * Runs queued package work on a fixed set of threads sharing one deque of slots under one mutex.
 * The first started_ slots are taken by threads and the rest wait, so Work() takes from the middle
 * while Next() removes only from the front. A slot finished early stays queued until those before
 * it are taken back.
 */
#include "engine/output/package_workers.h"

#include <system_error>
#include <utility>

namespace pw::engine {

PackageWorkers::PackageWorkers(int threads, std::stop_token userStop)
    : userStop_(std::move(userStop)) {
    const int wanted = threads > 0 ? threads : 1;
    threads_.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The threads started wait for closing_, which only the destructor sets: a throw
            // from here would leave their join waiting. Fewer threads do the packages.
            if (!threads_.empty()) break;
            throw;
        }
    }
}

PackageWorkers::~PackageWorkers() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // Slots not yet started are still run, with their stop already requested, before the threads
    // leave.
    stopAll_.request_stop();
    workReady_.notify_all();
    threads_.clear();  // joins
}

void PackageWorkers::Add(std::unique_ptr<PackageWork> work) {
    auto slot = std::make_shared<Slot>();
    slot->work = std::move(work);
    {
        const std::lock_guard lock(mutex_);
        slots_.push_back(std::move(slot));
    }
    workReady_.notify_one();
}

std::size_t PackageWorkers::pending() const {
    const std::lock_guard lock(mutex_);
    return slots_.size();
}

std::optional<PackageWorkers::Done> PackageWorkers::Next() {
    std::unique_lock lock(mutex_);
    // Only a Wake() after this point ends the wait; an earlier one is not remembered.
    const std::uint64_t wakes = wakes_;
    changed_.wait(lock, [&] { return slots_.empty() || slots_.front()->done || wakes_ != wakes; });
    if (slots_.empty() || !slots_.front()->done) return std::nullopt;
    const std::shared_ptr<Slot> slot = std::move(slots_.front());
    slots_.pop_front();
    // The removed front slot was a started one, so the count shifts with the indexes: with 3
    // started of 5, 2 of 4 remain.
    --started_;
    return Done{std::move(slot->work), slot->failure};
}

void PackageWorkers::Wake() {
    {
        const std::lock_guard lock(mutex_);
        ++wakes_;
    }
    changed_.notify_all();
}

void PackageWorkers::StopAll() { stopAll_.request_stop(); }

void PackageWorkers::Work() {
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [&] { return closing_ || started_ < slots_.size(); });
            if (started_ == slots_.size()) return;  // closing, nothing left to start
            slot = slots_[started_++];
        }
        // PackageStop keeps references, so this token must outlive Write().
        const std::stop_token runStop = stopAll_.get_token();
        try {
            slot->work->Write(PackageStop(userStop_, runStop));
        } catch (...) {
            slot->failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock after failure is stored, so Next() sees both.
            slot->done = true;
        }
        changed_.notify_all();
    }
}

}  // namespace pw::engine
