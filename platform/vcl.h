// A thin widget layer over Qt Widgets with the names and behaviour that the
// main window is written against: an application object, forms, panels,
// labels, edits, buttons, the file and colour dialogs and the message boxes.
// Controls are placed as designed (left, top, width, height at 96 dots per
// inch) or aligned to their parent's edges; every event handler runs inside
// the form's guard, which shows an error that leaves it in the general error
// report.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QApplication;
class QSocketNotifier;

namespace vcl {

// An error whose message (UTF-8) is for the user, such as the floating-point
// overflow of an entry.
class EUserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file name of `executable_path` without its folder and without
// everything from its first '.' on; every character after the first in
// lower case.
QString ApplicationTitleOf(const QString& executable_path);

// The general error report's text: `message`, followed by "." when the code
// of its last character is greater than that of '.'.
QString ErrorReportText(const QString& message);

class TForm;

class TApplication {
 public:
  // Starts Qt with no argument but the program's name, no native dialogs,
  // no settings written anywhere, and Qt's own texts in Japanese. A request
  // to end the program (SIGTERM, SIGHUP: a logout, say) closes its windows,
  // once a conversion going on has stopped and cleaned up.
  explicit TApplication(const char* program);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const QString& Title() const { return title_; }
  void ProcessMessages();
  // Whether the program has been asked to end; long work looks at it.
  bool Terminated() const;
  // Shows `form` and runs the message loop until it is closed.
  int Run(TForm& form);
  // The general error report: a modal box with the error icon, owned by the
  // active window.
  void ShowException(const std::exception& error);

 private:
  int argc_ = 1;
  std::array<char*, 2> argv_{};
  std::unique_ptr<QApplication> application_;
  QTranslator translator_;
  QString title_;
  std::unique_ptr<QSocketNotifier> stop_requests_;
};

// A modal box owned by `owner` with the application's title, no icon, the
// message and one OK button, centred in the work area of the owner's screen.
void ShowMessage(TApplication& application, QWidget* owner, const QString& message);

enum class TAlign { alNone, alTop, alLeft, alRight, alClient };

// What every control has: its designed bounds and its alignment.
class TControl {
 public:
  virtual ~TControl() = default;
  TAlign Align = TAlign::alNone;
  void SetBounds(int left, int top, int width, int height);
  QWidget& Widget() { return *dynamic_cast<QWidget*>(this); }

 protected:
  // Runs `handler` inside the guard of the form that holds this control.
  void Dispatch(const std::function<void()>& handler);

 private:
  friend void ArrangeChildren(QWidget& parent, int border);
  QRect designed_;
};

// Places the children of `parent` by their alignment: top strips in order of
// creation, then left and right edges, then the client fill; the rest keep
// their designed bounds, measured from the top-left corner.
void ArrangeChildren(QWidget& parent, int border);

class TForm : public QWidget, public TControl {
 public:
  explicit TForm(TApplication& application);

  TApplication& Application() { return application_; }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }
  void SetClientSize(int width, int height) { resize(width, height); }

  std::function<void()> OnShow;
  std::function<void()> OnClose;
  std::function<void(const QStringList& paths)> OnDropFiles;

  // Runs an event handler: an error that leaves it goes to the general
  // error report. A close requested meanwhile waits until the outermost
  // handler has returned.
  void Guard(const std::function<void()>& handler);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TApplication& application_;
  int handlers_running_ = 0;
  bool close_pending_ = false;
};

class TPanel : public QFrame, public TControl {
 public:
  explicit TPanel(QWidget* parent);
  std::function<void()> OnClick;
  // A colour value 0x00BBGGRR; the panel is painted in it.
  int Color() const;
  void SetColor(int color_value);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

class TLabel : public QLabel, public TControl {
 public:
  TLabel(QWidget* parent, const QString& caption);
};

class TEdit : public QLineEdit, public TControl {
 public:
  explicit TEdit(QWidget* parent);
  void SetReadOnly(bool read_only);
  // Switches the input method off while this edit has the focus.
  void SetImeOff();
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  bool ime_off_ = false;
};

class TButton : public QPushButton, public TControl {
 public:
  TButton(QWidget* parent, const QString& caption);
  std::function<void()> OnClick;
};

// A file dialog: Execute shows it modally and returns whether the user
// confirmed; FileName then holds the full path chosen. A preset answer
// (for tests) is given instead of showing the dialog.
class TFileDialog {
 public:
  enum class Kind { kOpen, kSave };
  TFileDialog(QWidget* owner, Kind kind) : owner_(owner), kind_(kind) {}

  QString Filter;      // "shown text (patterns)"; patterns match whatever the case
  QString DefaultExt;  // without the '.'
  QString InitialDir;
  QString FileName;

  bool Execute();
  // The next Execute answers `file` (cancels when empty) without showing.
  void PresetAnswer(std::optional<QString> file) { preset_ = std::move(file); }

 private:
  QWidget* owner_;
  Kind kind_;
  std::optional<std::optional<QString>> preset_;  // outer: whether one is set
};

// The colour picker with sixteen custom colours that last as long as the
// program and change only when a pick is confirmed.
class TColorDialog {
 public:
  explicit TColorDialog(QWidget* owner) : owner_(owner) {}

  QColor Color;
  std::array<std::optional<QColor>, 16> CustomColors;

  bool Execute();
  // The next Execute answers `colour` (cancels when empty) without showing.
  void PresetAnswer(std::optional<QColor> colour) { preset_ = colour; }

 private:
  QWidget* owner_;
  std::optional<std::optional<QColor>> preset_;  // outer: whether one is set
};

}  // namespace vcl
