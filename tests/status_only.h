// An observer of a run that keeps only its last status.
#pragma once

#include <string>
#include <string_view>

#include "convert/run.h"

namespace ptconv::testing {

class StatusOnly final : public RunObserver {
 public:
  std::string status;
  // Room for any status, so that setting one asks for no memory.
  StatusOnly() { status.reserve(256); }
  void SetStatus(std::string_view text) override { status = text; }
  void ProcessMessages() override {}
};

}  // namespace ptconv::testing
