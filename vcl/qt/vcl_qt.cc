// The widget layer over Qt Widgets. Each control's widget is owned by the
// control, not by its Qt parent: the layer's controls go before their
// parent (TControl asserts it), so no Qt parent deletes a child it does not
// own.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <QStyleOptionFocusRect>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

#include <type_traits>

#include "system/stop_signals.h"
#include "vcl/vcl_backend.h"

namespace vcl::detail {
namespace {

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromQt(const QString& text) { return text.toStdString(); }

// Qt's dialogs remember folders and sizes in settings files; this program
// keeps nothing, so every settings path leads nowhere.
void KeepNoSettings() {
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
  }
}

QScreen* ScreenOf(QWidget* widget) {
  QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// Horizontally centred on the screen, `fraction` of the way down its free
// vertical space.
void PlaceOnScreen(QWidget& window, QWidget* reference, double fraction) {
  window.adjustSize();
  const QRect area = ScreenOf(reference)->availableGeometry();
  const QSize size = window.frameGeometry().size();
  window.move(area.left() + (area.width() - size.width()) / 2,
              area.top() + static_cast<int>((area.height() - size.height()) * fraction));
  window.setAttribute(Qt::WA_Moved);
}

// Code run by Qt's start-up leaves the upper halves of the AVX registers in
// use, and from then on every SSE instruction of this thread waits on them: a
// conversion took twice its time. Clearing them changes no value the program
// holds, as it uses only the lower halves.
void ClearUpperVectorHalves() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx")) __asm__ volatile("vzeroupper");
#endif
}

QColor ToQColor(TColor colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

TColor FromQColor(const QColor& colour) { return colour.red() | colour.green() << 8 | colour.blue() << 16; }

// `family` at `points`: the glyphs it lacks (Japanese, in Tahoma) come from
// a Japanese UI font with proportional kana, as Windows' font linking gives.
QFont UiFont(const std::string& family, int points) {
  QFont font;
  font.setFamilies({ToQt(family), QStringLiteral("IPAPGothic")});
  font.setPointSize(points);
  return font;
}

// "*.txt" as a pattern that matches whatever the case: "*.[tT][xX][tT]".
QString AnyCase(const std::string& pattern) {
  QString result;
  for (const QChar c : ToQt(pattern)) {
    result += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
  }
  return result;
}

// The layer's control as a Qt widget of class Base.
template <typename Base>
class QtWidget : public Base, public Widget {
 public:
  QtWidget(TControl& control, QWidget* parent) : Base(parent), control_(control) {}

  void SetGeometry(const TRect& r) override { this->setGeometry(r.left, r.top, r.width, r.height); }
  TRect Geometry() const override {
    const QRect g = this->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  TRect ClientRect() const override {
    const QRect c = this->contentsRect();
    return {c.x(), c.y(), c.width(), c.height()};
  }
  void SetName(const std::string& name) override { this->setObjectName(ToQt(name)); }
  void SetText(const std::string& text) override {
    if constexpr (std::is_same_v<Base, QFrame> || std::is_same_v<Base, QComboBox>) {
      static_cast<void>(text);  // a list's text is its picked item's
    } else if constexpr (std::is_same_v<Base, QWidget>) {
      this->setWindowTitle(ToQt(text));
    } else {
      this->setText(ToQt(text));
    }
  }
  std::string Text() const override {
    if constexpr (std::is_same_v<Base, QFrame>) {
      return {};
    } else if constexpr (std::is_same_v<Base, QComboBox>) {
      return FromQt(this->currentText());
    } else if constexpr (std::is_same_v<Base, QWidget>) {
      return FromQt(this->windowTitle());
    } else {
      return FromQt(this->text());
    }
  }
  void SetEnabled(bool enabled) override { this->setEnabled(enabled); }
  bool Enabled() const override { return this->isEnabled(); }
  void SetCursor(TCursor cursor) override {
    this->setCursor(cursor == TCursor::crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  void SetUpdatesEnabled(bool enabled) override { this->setUpdatesEnabled(enabled); }
  void SendToBack() override { this->lower(); }
  void SetFocus() override { this->setFocus(Qt::OtherFocusReason); }
  // The window keeps its focus widget while it is not active.
  bool Focused() const override { return this->window()->focusWidget() == this; }

 protected:
  TControl& control_;
};

class QtPanel final : public QtWidget<QFrame> {
 public:
  QtPanel(TControl& control, QWidget* parent) : QtWidget(control, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
  }
  void SetColour(TColor colour) override {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(colour));
    setPalette(colours);
    setAutoFillBackground(true);
  }
  void SetTabStop() override { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) control_.HandleClick();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
      control_.HandleClick();
      return;
    }
    QFrame::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
  void focusInEvent(QFocusEvent* event) override {
    QFrame::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QFrame::focusOutEvent(event);
    update();
  }
};

class QtLabel final : public QtWidget<QLabel> {
 public:
  using QtWidget::QtWidget;
  // The layer places its controls itself. A label of a fixed size posts no
  // layout request to its parent with each new text: a run's status changes
  // every thousand lines, and each request took a round of messages longer.
  void SetGeometry(const TRect& r) override {
    setFixedSize(r.width, r.height);
    move(r.left, r.top);
  }
  void SetAlignment(TAlignment alignment) override {
    setAlignment(alignment == TAlignment::taCenter ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  }
};

class QtEdit final : public QtWidget<QLineEdit> {
 public:
  using QtWidget::QtWidget;
  void SetReadOnly(bool read_only) override {
    setReadOnly(read_only);
    // setReadOnly resets the input-method attribute.
    if (ime_off_) setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  void SetImeOff() override {
    ime_off_ = true;
    setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
    // The attribute alone does not stop Qt from answering that input methods
    // are welcome here.
    if (ime_off_ && query == Qt::ImEnabled) return false;
    return QLineEdit::inputMethodQuery(query);
  }

 private:
  bool ime_off_ = false;
};

class QtButton final : public QtWidget<QPushButton> {
 public:
  QtButton(TControl& control, QWidget* parent) : QtWidget(control, parent) {
    connect(this, &QPushButton::clicked, this, [this] { control_.HandleClick(); });
  }
};

class QtCheckBox final : public QtWidget<QCheckBox> {
 public:
  using QtWidget::QtWidget;
  void SetChecked(bool checked) override { setChecked(checked); }
  bool Checked() const override { return isChecked(); }
};

// Not editable: the user picks one of the items.
class QtComboBox final : public QtWidget<QComboBox> {
 public:
  using QtWidget::QtWidget;
  void SetItems(const std::vector<std::string>& items) override {
    clear();
    for (const std::string& item : items) addItem(ToQt(item));
    setCurrentIndex(-1);
  }
  void SetItemIndex(int index) override { setCurrentIndex(index); }
  int ItemIndex() const override { return currentIndex(); }
};

class QtForm final : public QtWidget<QWidget> {
 public:
  QtForm(TControl& control) : QtWidget(control, nullptr) { setAcceptDrops(true); }

  void SetClientSize(int width, int height) override { resize(width, height); }
  void SetFont(const std::string& family, int points) override { setFont(UiFont(family, points)); }
  void SetTabOrder(const std::vector<Widget*>& widgets) override {
    for (std::size_t i = 1; i < widgets.size(); ++i) {
      QWidget::setTabOrder(dynamic_cast<QWidget*>(widgets[i - 1]), dynamic_cast<QWidget*>(widgets[i]));
    }
  }
  void Show() override { show(); }
  void Close() override { close(); }
  bool Visible() const override { return isVisible(); }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    Form().HandleShow();
  }
  void closeEvent(QCloseEvent* event) override {
    if (Form().HandleCloseRequest()) {
      event->accept();
    } else {
      event->ignore();
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    Form().HandleResize();
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    const QList<QUrl> urls = event->mimeData()->urls();
    const bool local_files =
        !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    if (Form().OnDropFiles && local_files) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) paths.push_back(FromQt(url.toLocalFile()));
    event->acceptProposedAction();
    Form().HandleDropFiles(paths);
  }

 private:
  TForm& Form() { return static_cast<TForm&>(control_); }
};

QWidget* QtOf(Widget* widget) { return dynamic_cast<QWidget*>(widget); }

class QtBackend final : public Backend {
 public:
  explicit QtBackend(const char* program) {
    argv_[0] = const_cast<char*>(program);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    KeepNoSettings();
    application_ = std::make_unique<QApplication>(argc_, argv_.data());
    if (translator_.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(&translator_);
    }
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) icon.addFile(QStringLiteral(":/icons/ptconv-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    // A request to end the program closes its windows; a conversion going on
    // sees Terminated and stops first.
    ptconv::CatchStopSignals();
    if (const int requests = ptconv::StopSignalDescriptor(); requests >= 0) {
      stop_requests_ = std::make_unique<QSocketNotifier>(requests, QSocketNotifier::Read);
      QObject::connect(stop_requests_.get(), &QSocketNotifier::activated, [this] {
        stop_requests_->setEnabled(false);
        QApplication::closeAllWindows();
      });
    }
    ClearUpperVectorHalves();
  }

  std::unique_ptr<Widget> CreateWidget(ControlKind kind, TControl& control, Widget* parent) override {
    QWidget* const parent_widget = QtOf(parent);
    switch (kind) {
      case ControlKind::kForm: return std::make_unique<QtForm>(control);
      case ControlKind::kPanel: return std::make_unique<QtPanel>(control, parent_widget);
      case ControlKind::kLabel: return std::make_unique<QtLabel>(control, parent_widget);
      case ControlKind::kEdit: return std::make_unique<QtEdit>(control, parent_widget);
      case ControlKind::kButton: return std::make_unique<QtButton>(control, parent_widget);
      case ControlKind::kCheckBox: return std::make_unique<QtCheckBox>(control, parent_widget);
      case ControlKind::kComboBox: return std::make_unique<QtComboBox>(control, parent_widget);
    }
    return nullptr;
  }

  std::string ExecutablePath() override { return FromQt(QCoreApplication::applicationFilePath()); }

  void ProcessMessages() override {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ClearUpperVectorHalves();
  }

  void Wake() override {
    QMetaObject::invokeMethod(
        application_.get(), [this] { Woken(); }, Qt::QueuedConnection);
  }

  bool Terminated() const override { return ptconv::StopSignalReceived() != 0; }

  std::optional<int> MeasureText(const std::string& family, int points, const std::string& text) override {
    if (!QFontDatabase::hasFamily(ToQt(family))) return std::nullopt;
    return QFontMetrics(UiFont(family, points)).horizontalAdvance(ToQt(text));
  }

  int Run(TForm& form) override {
    form.Show();
    const int status = QApplication::exec();
    return Terminated() ? ptconv::StopExitStatus() : status;
  }

  void ShowMessage(Widget* owner, const TMessage& message) override {
    QWidget* const parent = owner != nullptr ? QtOf(owner) : QApplication::activeWindow();
    const bool error = message.kind == TMessage::Kind::kError;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, ToQt(message.title), ToQt(message.text),
                    QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if (!error) {
      box.setWindowModality(Qt::WindowModal);
      PlaceOnScreen(box, parent, 0.5);
    }
    box.exec();
  }

  std::optional<std::string> RunFileDialog(Widget& owner, const FileDialogRequest& request) override {
    QFileDialog dialog(QtOf(&owner));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    // With the details hidden, the list shows each type's own text. Each
    // pattern comes as it is first: a save dialog takes the first one's
    // extension for the name's when another type is chosen.
    QStringList filters;
    for (const TFileFilter& filter : request.filters) {
      QStringList patterns;
      for (const std::string& pattern : filter.patterns) patterns << ToQt(pattern);
      for (const std::string& pattern : filter.patterns) patterns << AnyCase(pattern);
      patterns.removeDuplicates();
      filters << ToQt(filter.shown) + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    dialog.setNameFilters(filters);
    if (request.chosen_filter < request.filters.size()) {
      dialog.selectNameFilter(filters[static_cast<qsizetype>(request.chosen_filter)]);
    }
    if (request.kind == TFileDialog::Kind::kOpen) {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // The chosen type's extension, as the Windows dialog adds it.
      const auto suffix_of = [&request](qsizetype type) {
        const std::string& pattern = request.filters[static_cast<std::size_t>(type)].patterns.front();
        const bool own = pattern.starts_with("*.") && pattern.find_first_of("*?", 2) == std::string::npos;
        return ToQt(own ? pattern.substr(2) : request.default_extension);
      };
      dialog.setDefaultSuffix(request.filters.empty() ? ToQt(request.default_extension)
                                                      : suffix_of(static_cast<qsizetype>(request.chosen_filter)));
      // The type's text comes as shown, without the patterns.
      QStringList shown;
      for (const TFileFilter& filter : request.filters) shown << ToQt(filter.shown);
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                       [&dialog, shown, suffix_of](const QString& chosen) {
                         if (const qsizetype type = shown.indexOf(chosen); type >= 0) {
                           dialog.setDefaultSuffix(suffix_of(type));
                         }
                       });
    }
    const QString folder = ToQt(request.initial_folder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
    if (!request.file_name.empty()) dialog.selectFile(ToQt(request.file_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FromQt(dialog.selectedFiles().constFirst());
  }

  std::optional<TColor> RunColourDialog(Widget& owner, TColor initial, std::array<TColor, 16>& custom) override {
    // Qt keeps one set of custom colours for every dialog, and changes it
    // even when a pick is cancelled: it is filled from ours before each pick
    // and read back only after a confirmed one.
    for (int slot = 0; slot < 16; ++slot) QColorDialog::setCustomColor(slot, ToQColor(custom[slot]));
    QColorDialog dialog(ToQColor(initial), QtOf(&owner));
    dialog.setOptions(QColorDialog::DontUseNativeDialog);
    PlaceOnScreen(dialog, QApplication::activeWindow(), 1.0 / 3.0);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    for (int slot = 0; slot < 16; ++slot) custom[slot] = FromQColor(QColorDialog::customColor(slot));
    return FromQColor(dialog.selectedColor());
  }

 private:
  int argc_ = 1;
  std::array<char*, 2> argv_{};
  std::unique_ptr<QApplication> application_;
  QTranslator translator_;
  std::unique_ptr<QSocketNotifier> stop_requests_;
};

}  // namespace

std::unique_ptr<Backend> MakePlatformBackend(const char* program) { return std::make_unique<QtBackend>(program); }

}  // namespace vcl::detail
