// An observer that lets a test change the files once a run is under way.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "convert/run.h"

namespace ptconv::testing {

// Calls `action` the first time the run lets messages through (after its
// 1000th line), and keeps the last status.
class MidRun final : public RunObserver {
 public:
  explicit MidRun(std::function<void()> action = nullptr) : action_(std::move(action)) {}
  std::string status;
  void SetStatus(std::string_view text) override { status = text; }
  void ProcessMessages() override {
    if (action_) std::exchange(action_, nullptr)();
  }

 private:
  std::function<void()> action_;
};

}  // namespace ptconv::testing
