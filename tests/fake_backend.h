// A back end of the widget layer that shows nothing and keeps what it is
// told: enough for the window's behaviour, in any test binary, without a
// display.
#pragma once

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vcl/vcl_backend.h"

namespace vcl::testing {

class FakeWidget final : public detail::Widget {
 public:
  FakeWidget(detail::ControlKind kind, TControl& control) : kind_(kind), control_(control) {}

  void SetGeometry(const TRect& rect) override {
    const bool resized = rect.width != geometry_.width || rect.height != geometry_.height;
    geometry_ = rect;
    if (kind_ == detail::ControlKind::kForm && resized) static_cast<TForm&>(control_).HandleResize();
  }
  TRect Geometry() const override { return geometry_; }
  TRect ClientRect() const override {
    // A panel's frame is a pixel wide.
    const int frame = kind_ == detail::ControlKind::kPanel ? 1 : 0;
    return {frame, frame, geometry_.width - 2 * frame, geometry_.height - 2 * frame};
  }
  void SetName(const std::string&) override {}
  void SetText(const std::string& text) override {
    if (kind_ != detail::ControlKind::kComboBox) text_ = text;
  }
  std::string Text() const override { return item_ >= 0 ? items_[static_cast<std::size_t>(item_)] : text_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }
  void SetCursor(TCursor) override {}
  void SetUpdatesEnabled(bool) override {}
  void BringToFront() override {}
  void SetItems(const std::vector<std::string>& items) override {
    items_ = items;
    item_ = -1;
  }
  void SetItemIndex(int index) override { item_ = index; }
  int ItemIndex() const override { return item_; }
  void SetClientSize(int width, int height) override {
    const auto scaled = [this](int designed) { return static_cast<int>(std::lround(designed * scale_)); };
    SetGeometry({geometry_.left, geometry_.top, scaled(width), scaled(height)});
  }
  void Show() override {
    if (visible_) return;
    visible_ = true;
    static_cast<TForm&>(control_).HandleShow();
  }
  void Close() override {
    if (visible_ && static_cast<TForm&>(control_).HandleCloseRequest()) visible_ = false;
  }
  bool Visible() const override { return visible_; }
  // The scale of a form.
  double Scale() const override { return scale_; }
  void SetScale(double scale) { scale_ = scale; }

 private:
  detail::ControlKind kind_;
  TControl& control_;
  TRect geometry_;
  std::string text_;
  std::vector<std::string> items_;
  int item_ = -1;
  bool enabled_ = true;
  bool visible_ = false;
  double scale_ = 1.0;
};

class FakeBackend final : public detail::Backend {
 public:
  // Its forms take `scale` of its pixels a designed pixel: 1.5 stands for
  // a screen of 144 dots per inch.
  explicit FakeBackend(double scale = 1.0) : scale_(scale) {}

  std::unique_ptr<detail::Widget> CreateWidget(detail::ControlKind kind, TControl& control, detail::Widget*) override {
    auto widget = std::make_unique<FakeWidget>(kind, control);
    if (kind == detail::ControlKind::kForm) widget->SetScale(scale_);
    return widget;
  }
  std::string ExecutablePath() override { return "/opt/fake/Window_Tests.exe"; }
  // Calls what was posted before this round; what those post waits.
  void ProcessMessages() override {
    std::deque<std::function<void()>> round;
    round.swap(posted_);
    for (auto& call : round) call();
  }
  void Post(std::function<void()> call) override { posted_.push_back(std::move(call)); }
  bool Terminated() const override { return false; }
  int Run(TForm& form) override {
    form.Show();
    while (form.Visible()) ProcessMessages();
    return 0;
  }
  void ShowMessage(detail::Widget*, const TMessage&) override {}
  std::optional<std::string> RunFileDialog(detail::Widget&, const detail::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<TColor> RunColourDialog(detail::Widget&, TColor,
                                                     std::array<TColor, 16>&) override {
    return std::nullopt;
  }

 private:
  double scale_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace vcl::testing
