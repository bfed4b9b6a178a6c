// The window's conversion (status every 1000 lines, messages let through)
// against the bare conversion of the batch converter, on the same file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "convert/run.h"
#include "system/files.h"
#include "ui/Unit1.h"
#include "vcl/vcl.h"

namespace {

// Shows no status and pumps no messages, so the batch timing pays for neither.
class Silent final : public ptconv::RunObserver {
 public:
  void SetStatus(std::string_view) override {}
  void ProcessMessages() override {}
};

// Wall time of one call to work, on the steady clock, which never goes back.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the values by copy, so sorting leaves the caller's list as it was. It needs at least one
// value; for an even count it takes the upper middle one (four runs give index 2).
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_run INPUT OUTPUT RUNS\n");
    return 2;
  }
  const std::string input = argv[1], output = argv[2];
  const int runs = std::atoi(argv[3]);
  vcl::TApplication application(argv[0]);
  const std::unique_ptr<ptconv::FileSystem> system_files = ptconv::MakeSystemFileSystem();
  ptconv::FileSystem& files = *system_files;
  // The window works on the same file system as the batch runs, with its two edits filled once.
  // Every Button3 click converts the same input into the same output.
  TForm1 form(application, files);
  form.Show();
  form.Edit1.SetText(input);
  form.Edit2.SetText(output);
  std::vector<double> batch, window;
  const auto run_batch = [&] {
    batch.push_back(Seconds([&] {
      Silent silent;
      ptconv::RunConversion(files, {input, output, 255, 1, 1}, silent);
    }));
  };
  // The timing covers the whole click handler, its status updates and message pumping included.
  const auto run_window = [&] { window.push_back(Seconds([&] { form.Button3.Click(); })); };
  for (int run = 0; run < runs; ++run) {
    // Taking turns at going first evens out what the disk still does of the last run.
    if (run % 2 == 0) {
      run_batch();
      run_window();
    } else {
      run_window();
      run_batch();
    }
  }
  // Label6 holds the status that the last window run left.
  std::printf("batch run %.3f s, window run %.3f s (medians of %d): the window costs %+.1f %%; status: %s\n",
              Median(batch), Median(window), runs, (Median(window) / Median(batch) - 1) * 100,
              form.Label6.Text().c_str());
  return 0;
}
