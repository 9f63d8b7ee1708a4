#pragma once
// Shows a split run's progress in the window: each status text goes to the status bar, and the
// window gets its one chance per package to repaint and handle pending events.

#include <QString>

#include <functional>
#include <string>
#include <utility>

#include "engine/split_run.h"

namespace pw::app {

class SplitStatusObserver final : public pw::engine::SplitObserver {
public:
    explicit SplitStatusObserver(std::function<void(const QString&)> showStatus)
        : showStatus_(std::move(showStatus)) {}

    void status(const std::string& text) override;
    void packageOpened() override;

private:
    std::function<void(const QString&)> showStatus_;
};

}  // namespace pw::app
