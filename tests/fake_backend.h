// A back end of the widget layer that shows nothing and keeps what it is
// told: enough for the window's behaviour, in any test binary, without a
// display.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
  void SendToBack() override {}
  void SetFocus() override { FormWidget().focus_ = this; }
  bool Focused() const override { return FormWidget().focus_ == this; }
  void SetItems(const std::vector<std::string>& items) override {
    items_ = items;
    item_ = -1;
  }
  void SetItemIndex(int index) override { item_ = index; }
  int ItemIndex() const override { return item_; }
  void SetChecked(bool checked) override { checked_ = checked; }
  bool Checked() const override { return checked_; }
  void SetFont(const std::string& family, int) override { font_ = family; }
  const std::string& Font() const { return font_; }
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
  FakeWidget& FormWidget() const { return static_cast<FakeWidget&>(control_.Form().Widget()); }

  detail::ControlKind kind_;
  TControl& control_;
  const detail::Widget* focus_ = nullptr;  // of a form: which of its widgets has the focus
  std::string font_;
  TRect geometry_;
  std::string text_;
  std::vector<std::string> items_;
  int item_ = -1;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = false;
  double scale_ = 1.0;
};

// The fonts of the fake system, each with the width of every character in
// it at any size; IPAGothic's kana are too wide for the window's captions.
using FontWidths = std::map<std::string, int>;
inline const FontWidths kFakeFonts = {{"Tahoma", 8}, {"IPAGothic", 11}, {"IPAPGothic", 9}};

class FakeBackend final : public detail::Backend {
 public:
  // Its forms take `scale` of its pixels a designed pixel: 1.5 stands for
  // a screen of 144 dots per inch.
  explicit FakeBackend(double scale = 1.0, FontWidths fonts = kFakeFonts) : scale_(scale), fonts_(std::move(fonts)) {}

  std::unique_ptr<detail::Widget> CreateWidget(detail::ControlKind kind, TControl& control, detail::Widget*) override {
    auto widget = std::make_unique<FakeWidget>(kind, control);
    if (kind == detail::ControlKind::kForm) widget->SetScale(scale_);
    return widget;
  }
  std::string ExecutablePath() override { return "/opt/fake/Window_Tests.exe"; }
  void ProcessMessages() override {
    if (std::exchange(woken_, false)) Woken();
  }
  void Wake() override { woken_ = true; }
  bool Terminated() const override { return false; }
  std::optional<int> MeasureText(const std::string& family, int, const std::string& text) override {
    const auto font = fonts_.find(family);
    if (font == fonts_.end()) return std::nullopt;
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return static_cast<int>(characters) * font->second;
  }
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
  FontWidths fonts_;
  bool woken_ = false;
};

}  // namespace vcl::testing
