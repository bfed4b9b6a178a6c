/*
 * Implements the widget layer on Qt. TApplication starts Qt and turns stop signals into a close of
 * every window, through a socket notifier on the stop descriptor. Controls pass their handlers
 * through Dispatch to their form's Guard. Guard counts the handlers running, so a close that comes
 * during one waits until the outermost returns. Forms and panels place their aligned children
 * again on every resize, from the bounds SetBounds stored. The dialogs take a one-shot preset
 * answer before anything is shown.
 */
#include "platform/vcl.h"

#include "platform/stop_signals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <QUrl>

#include <csignal>

#include <utility>

namespace vcl {
namespace {

// Qt's dialogs remember folders and sizes in settings files; this program
// keeps nothing, so every settings path leads nowhere.
void KeepNoSettings() {
  // All four pairs of format and scope are pointed at /dev/null, so none keeps its default place.
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
  }
}

// Falls back to the primary screen when there is no widget or it has no screen yet, so a box
// without an owner goes on the primary screen.
QScreen* ScreenOf(QWidget* widget) {
  QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// Horizontally centred on the screen, `fraction` of the way down its free
// vertical space.
void PlaceOnScreen(QWidget& window, QWidget* reference, double fraction) {
  // The size is settled first so that frameGeometry is the real one. Example: area 1920x1040 at
  // the origin and a 400x200 box give x = 760; fraction 0.5 gives y = 420, fraction 1/3 gives y =
  // 280.
  window.adjustSize();
  const QRect area = ScreenOf(reference)->availableGeometry();
  const QSize size = window.frameGeometry().size();
  window.move(area.left() + (area.width() - size.width()) / 2,
              area.top() + static_cast<int>((area.height() - size.height()) * fraction));
  // Marks the position as set, so that Qt keeps it when the dialog is shown.
  window.setAttribute(Qt::WA_Moved);
}

// Null when the top-level window is no TForm; Dispatch then runs nothing.
TForm* FormOf(QWidget& widget) { return dynamic_cast<TForm*>(widget.window()); }

// A dialog's preset answer, used up: nothing when none is set; otherwise
// whether it confirms, with `result` taking the answer when it does.
template <typename T>
std::optional<bool> AnswerFromPreset(std::optional<std::optional<T>>& preset, T& result) {
  // Three cases: no preset answers nothing and the dialog is shown; an empty inner answer cancels
  // and leaves `result` as it was; a value confirms and is stored. The exchange clears the preset,
  // so it serves only one Execute.
  if (!preset) return std::nullopt;
  const std::optional<T> answer = std::exchange(preset, std::nullopt).value();
  if (answer) result = *answer;
  return answer.has_value();
}

// Code run by Qt's start-up leaves the upper halves of the AVX registers in
// use, and from then on every SSE instruction of this thread waits on them: a
// conversion took twice its time. Clearing them changes no value the program
// holds, as it uses only the lower halves.
void ClearUpperVectorHalves() {
#if defined(__x86_64__)
  // The check is needed because vzeroupper is an illegal instruction on a processor without AVX.
  if (__builtin_cpu_supports("avx")) __asm__ volatile("vzeroupper");
#endif
}

}  // namespace

QString ApplicationTitleOf(const QString& executable_path) {
  QString name = QFileInfo(executable_path).fileName();
  // With no '.', indexOf gives -1 and the whole name stays. Example: "/opt/PTCONV.exe" gives
  // "PTCONV", then "Ptconv"; ".x" gives "", which is returned as is.
  name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString ErrorReportText(const QString& message) {
  // back() is the last UTF-16 unit. "Overflow" becomes "Overflow."; "Done." and "(x)" stay as they
  // are, since '.' and ')' are not above '.'; an empty message stays empty.
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

TApplication::TApplication(const char* program) {
  // argv_ is the name followed by a null entry. Qt needs argc and argv to outlive the
  // QApplication, so both are members.
  argv_[0] = const_cast<char*>(program);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  KeepNoSettings();
  application_ = std::make_unique<QApplication>(argc_, argv_.data());
  // When the file is not found in Qt's translations folder, Qt's own texts stay untranslated.
  if (translator_.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&translator_);
  }
  title_ = ApplicationTitleOf(QCoreApplication::applicationFilePath());
  QIcon icon;
  // Yields resource names such as ":/icons/ptconv-16.png".
  for (const int size : {16, 32, 48, 256}) icon.addFile(QStringLiteral(":/icons/ptconv-%1.png").arg(size));
  QApplication::setWindowIcon(icon);
  ptconv::CatchStopSignals({SIGTERM, SIGHUP});
  // At -1 no notifier is made, and only Terminated reports a request.
  if (const int requests = ptconv::StopSignalDescriptor(); requests >= 0) {
    stop_requests_ = std::make_unique<QSocketNotifier>(requests, QSocketNotifier::Read);
    QObject::connect(stop_requests_.get(), &QSocketNotifier::activated, [this] {
      // Disabled first, since the descriptor stays readable and would fire again on every pass of
      // the loop. The close events that follow are deferred by any form whose handler is still
      // running.
      stop_requests_->setEnabled(false);
      QApplication::closeAllWindows();
    });
  }
  ClearUpperVectorHalves();
}

TApplication::~TApplication() = default;

bool TApplication::Terminated() const { return ptconv::StopSignalReceived() != 0; }

void TApplication::ProcessMessages() {
  // Running Qt's code can leave the upper halves in use again, so they are cleared after each
  // pass.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  ClearUpperVectorHalves();
}

int TApplication::Run(TForm& form) {
  form.show();
  // exec returns when the event loop quits, by default once the last window has closed.
  return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
  // With no active window the box has no parent.
  QWidget* owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Critical, title_, ErrorReportText(QString::fromUtf8(error.what())), QMessageBox::Ok,
                  owner);
  box.exec();
}

void ShowMessage(TApplication& application, QWidget* owner, const QString& message) {
  QMessageBox box(QMessageBox::NoIcon, application.Title(), message, QMessageBox::Ok, owner);
  // OK is both the default and the escape button, so Enter and Esc both dismiss the box.
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.setWindowModality(Qt::WindowModal);
  PlaceOnScreen(box, owner, 0.5);
  box.exec();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Kept so that ArrangeChildren can take the width or height that an aligned control was designed
  // with.
  designed_ = QRect(left, top, width, height);
  Widget().setGeometry(designed_);
}

void TControl::Dispatch(const std::function<void()>& handler) {
  if (!handler) return;
  // Empty handlers and controls outside a TForm run nothing.
  if (TForm* form = FormOf(Widget())) form->Guard(handler);
}

void ArrangeChildren(QWidget& parent, int border) {
  // Trace for a 400x300 parent with border 0: a top strip of height 40 gets (0,0,400,40); a left
  // control of width 100 gets (0,40,100,260); a right control of width 50 starts at 399+1-50 =
  // 350, because QRect::right() is left+width-1; the client fill gets (100,40,250,260). Only
  // direct children are placed, in the order of children(); alNone keeps its bounds.
  QRect free = parent.rect().adjusted(border, border, -border, -border);
  const auto place = [](TControl& control, const QRect& bounds) { control.Widget().setGeometry(bounds); };
  std::vector<TControl*> controls;
  for (QObject* child : parent.children()) {
    if (auto* control = dynamic_cast<TControl*>(child)) controls.push_back(control);
  }
  for (TControl* control : controls) {
    if (control->Align != TAlign::alTop) continue;
    place(*control, QRect(free.left(), free.top(), free.width(), control->designed_.height()));
    free.setTop(free.top() + control->designed_.height());
  }
  for (TControl* control : controls) {
    if (control->Align == TAlign::alLeft) {
      place(*control, QRect(free.left(), free.top(), control->designed_.width(), free.height()));
      free.setLeft(free.left() + control->designed_.width());
    } else if (control->Align == TAlign::alRight) {
      place(*control, QRect(free.right() + 1 - control->designed_.width(), free.top(), control->designed_.width(),
                            free.height()));
      free.setRight(free.right() - control->designed_.width());
    }
  }
  for (TControl* control : controls) {
    if (control->Align == TAlign::alClient) place(*control, free);
  }
}

TForm::TForm(TApplication& application) : application_(application) { setAcceptDrops(true); }

void TForm::Guard(const std::function<void()>& handler) {
  // Nested Guards, such as a handler that calls ProcessMessages, raise the count too, so only the
  // outermost can replay a close.
  ++handlers_running_;
  try {
    handler();
  } catch (const std::exception& error) {
    application_.ShowException(error);
  }
  --handlers_running_;
  if (handlers_running_ == 0 && close_pending_) {
    close_pending_ = false;
    // Enters closeEvent again with the count at 0, so OnClose runs this time.
    close();
  }
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (OnShow) Guard(OnShow);
}

void TForm::closeEvent(QCloseEvent* event) {
  if (handlers_running_ > 0) {
    close_pending_ = true;
    // Ignoring keeps the window open until the pending close is replayed.
    event->ignore();
    return;
  }
  if (OnClose) Guard(OnClose);
  // Accepted even when OnClose threw: the error has already been shown.
  event->accept();
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeChildren(*this, 0);
}

void TForm::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // An empty list, or any URL that is not a local file, refuses the drag.
  const bool local_files = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
    return url.isLocalFile();
  });
  if (OnDropFiles && local_files) event->acceptProposedAction();
}

void TForm::dropEvent(QDropEvent* event) {
  if (!OnDropFiles) return;
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
  event->acceptProposedAction();
  // paths is captured by reference and lives through the whole guarded call.
  Guard([&] { OnDropFiles(paths); });
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

int TPanel::Color() const {
  const QColor colour = palette().color(QPalette::Window);
  // Example: red 0x12, green 0x34 and blue 0x56 give 0x563412.
  return colour.red() + colour.green() * 256 + colour.blue() * 65536;
}

void TPanel::SetColor(int color_value) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(color_value & 0xFF, (color_value >> 8) & 0xFF, (color_value >> 16) & 0xFF));
  setPalette(colours);
  // Without auto-fill the Window colour is not painted behind the frame.
  setAutoFillBackground(true);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // A press released outside the panel counts as no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Dispatch(OnClick);
}

void TPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The frame width as border keeps aligned children inside the raised frame.
  ArrangeChildren(*this, frameWidth());
}

TLabel::TLabel(QWidget* parent, const QString& caption) : QLabel(caption, parent) {}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::SetReadOnly(bool read_only) {
  setReadOnly(read_only);
  // setReadOnly resets the input-method attribute.
  if (ime_off_) setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TEdit::SetImeOff() {
  ime_off_ = true;
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The attribute alone does not stop Qt from answering that input methods
  // are welcome here.
  if (ime_off_ && query == Qt::ImEnabled) return false;
  return QLineEdit::inputMethodQuery(query);
}

TButton::TButton(QWidget* parent, const QString& caption) : QPushButton(caption, parent) {
  // Every click passes through the form's guard by way of Dispatch.
  connect(this, &QPushButton::clicked, this, [this] { Dispatch(OnClick); });
}

bool TFileDialog::Execute() {
  if (const std::optional<bool> answered = AnswerFromPreset(preset_, FileName)) return *answered;
  QFileDialog dialog(owner_);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(Filter);
  if (kind_ == Kind::kOpen) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that already exists can be confirmed.
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Appended when the user types a name without an extension.
    dialog.setDefaultSuffix(DefaultExt);
  }
  // A folder that does not exist is ignored, and the dialog's own starting folder is used.
  if (!InitialDir.isEmpty() && QFileInfo(InitialDir).isDir()) dialog.setDirectory(InitialDir);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);
  // On cancel FileName keeps its earlier value.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst();
  return true;
}

bool TColorDialog::Execute() {
  if (const std::optional<bool> answered = AnswerFromPreset(preset_, Color)) return *answered;
  // Qt keeps one set of custom colours for every dialog, and changes it even
  // when a pick is cancelled: it is filled from ours before each pick and
  // read back only after a confirmed one.
  const QColor unset = Qt::white;
  for (int slot = 0; slot < 16; ++slot) QColorDialog::setCustomColor(slot, CustomColors[slot].value_or(unset));
  QColorDialog dialog(Color, owner_);
  dialog.setOptions(QColorDialog::DontUseNativeDialog);
  PlaceOnScreen(dialog, QApplication::activeWindow(), 1.0 / 3.0);
  if (dialog.exec() != QDialog::Accepted) return false;
  for (int slot = 0; slot < 16; ++slot) {
    const QColor colour = QColorDialog::customColor(slot);
    // A slot of ours that was empty and is still white stays empty; one the user changed, or one
    // that already held a colour, takes Qt's value.
    if (CustomColors[slot] || colour != unset) CustomColors[slot] = colour;
  }
  const QColor chosen = dialog.selectedColor();
  // Keeps only red, green and blue, so the stored colour is always opaque RGB.
  Color = QColor(chosen.red(), chosen.green(), chosen.blue());
  return true;
}

}  // namespace vcl
