/*
 * Qt Test cases that drive a TForm1 window, which converts a file of 3D points, through clicks,
 * key presses, drops, dialogs and a stop signal. Before each test the fixture shows a fresh form
 * backed by the real POSIX file system and writes a two-point input file into a temporary folder.
 * Many actions block inside a nested event loop, either a modal dialog or a conversion that runs
 * inside its click handler. WhileModal and EachRound get control back inside that loop, one with a
 * 20 ms timer and the other with a user event posted again each round. QTest::qExec runs the slots
 * in the order they are declared, so the signal test must stay last.
 */
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QListView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <functional>
#include <memory>
#include <system_error>

#include "platform/stop_signals.h"
#include "platform/vcl.h"
#include "ui/Unit1.h"

namespace {

// What a modal message box showed.
struct Box {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The number of buttons the box had, not their flags; a plain OK box gives 1.
  int buttons = 0;
};

// Calls `answer` on the first modal widget of type T that opens while
// `action` runs.
template <typename T>
bool WhileModal(const std::function<void()>& action, const std::function<void(T&)>& answer) {
  // The timer keeps firing while the matched dialog closes, so this flag makes `answer` run at
  // most once.
  bool answered = false;
  // The action blocks until its modal closes, so a timer that fires inside the modal's own event
  // loop is the only way to reach the dialog.
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // If another kind of modal is on top, qobject_cast yields null and the next tick tries again.
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()); modal != nullptr && !answered) {
      answered = true;
      answer(*modal);
    }
  });
  timer.start();
  action();
  timer.stop();
  // False when no modal of type T opened during `action`; callers verify it so that a dialog that
  // never appeared fails the test instead of passing silently.
  return answered;
}

// Runs `action` and closes the message box it opens with OK.
Box AnswerBox(const std::function<void()>& action) {
  // If no box opens, the fields keep their defaults (empty text, NoIcon, 0 buttons), so the
  // caller's comparisons fail visibly.
  Box seen;
  WhileModal<QMessageBox>(action, [&](QMessageBox& box) {
    seen = {box.windowTitle(), box.text(), box.icon(), static_cast<int>(box.buttons().size())};
    // Clicking OK ends the box's exec, which lets the blocked `action` return.
    box.button(QMessageBox::Ok)->click();
  });
  return seen;
}

// Calls `action` once each time events are processed, from Start to Stop: a
// posted event is delivered by every round of event processing, and one
// posted while events are being delivered waits for the next round.
class EachRound : public QObject {
 public:
  // One posted event at a time is in flight, so `action_` runs exactly once per round until Stop.
  explicit EachRound(std::function<void()> action) : action_(std::move(action)) {}
  void Start() {
    running_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }
  // The event already posted is still delivered, but customEvent then returns without posting
  // again, which ends the chain.
  void Stop() { running_ = false; }

 protected:
  void customEvent(QEvent*) override {
    if (!running_) return;
    action_();
    // Posting again from inside delivery defers the next call to the next round rather than
    // looping within this one.
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }

 private:
  std::function<void()> action_;
  bool running_ = false;
};

void WriteText(const QString& path, const QByteArray& contents) {
  QFile file(path);
  // Inside a void helper, a failed QVERIFY records the failure and returns from this helper only.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

QByteArray ReadText(const QString& path) {
  QFile file(path);
  // A file that can't be opened reads as empty, so a missing output compares unequal to any
  // expected content.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 public:
  // The application is held by reference and must outlive the test object; main keeps it on its
  // stack.
  explicit WindowTest(vcl::TApplication& application) : application_(application) {}

 private slots:
  // Runs before each test: every test gets a new visible form and a freshly written input file.
  void init() {
    form_ = std::make_unique<TForm1>(application_, files_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    input_ = folder_.filePath(QStringLiteral("points.txt"));
    // Two points, one separated by commas and one by blanks with three trailing colour values,
    // both ending in CRLF.
    WriteText(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  }
  // Destroying the form here keeps window state from leaking into the next test.
  void cleanup() { form_.reset(); }

  void showsItsInitialState() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("3D点座標ファイル変換"));
    QCOMPARE(form_->windowIcon().availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
    QCOMPARE(form_->Label1.text(), QStringLiteral("入力ファイル："));
    QCOMPARE(form_->Label2.text(), QStringLiteral("出力ファイル："));
    QCOMPARE(form_->Label3.text(), QStringLiteral("デフォルト色："));
    QCOMPARE(form_->Label4.text(), QStringLiteral("円半径："));
    QCOMPARE(form_->Label5.text(), QStringLiteral("座標倍率："));
    QCOMPARE(form_->Button1.text(), QStringLiteral("参照"));
    QCOMPARE(form_->Button3.text(), QStringLiteral("開始 (&S)"));
    QCOMPARE(form_->Button4.text(), QStringLiteral("閉じる (&C)"));
    QCOMPARE(form_->Edit1.text(), QString());
    QVERIFY(form_->Edit1.isReadOnly());
    // The default output path sits under HOME; the start of main gives no other source for it.
    QCOMPARE(form_->Edit2.text(), qEnvironmentVariable("HOME") + QStringLiteral("/JWW/ZTEMP.TXT"));
    QVERIFY(form_->Edit2.isReadOnly());
    QCOMPARE(form_->Edit3.text(), QStringLiteral("1"));
    QCOMPARE(form_->Edit4.text(), QStringLiteral("1"));
    // The default colour is stored as 0x0000FF.
    QCOMPARE(form_->Panel4.Color(), 0x0000FF);
    QCOMPARE(form_->Label6.text(), QString());
    QCOMPARE(form_->size(), QSize(447, 147));
    QCOMPARE(form_->findChild<QLineEdit*>(QStringLiteral("Edit3")), &form_->Edit3);
    // The title comes from argv[0] through ApplicationTitleOf: an executable named window_test,
    // which has no dot, keeps its name unchanged.
    QCOMPARE(application_.Title(), QStringLiteral("window_test"));

    // Starting with an empty input path must be refused with a message box titled after the
    // application, having no icon and one button.
    const Box box = AnswerBox([&] { QTest::mouseClick(&form_->Button3, Qt::LeftButton); });
    QCOMPARE(box.text, QStringLiteral("入力ファイルを指示して下さい"));
    QCOMPARE(box.title, application_.Title());
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, 1);
    QCOMPARE(form_->Label6.text(), QString());
  }

  // At 447 pixels wide, the right-hand button's left edge is 447 - 76 = 371.
  void laysOutRowsThatWidenWithTheWindow() {
    QCOMPARE(form_->Panel1.geometry(), QRect(0, 0, 447, 25));
    QCOMPARE(form_->Panel2.geometry(), QRect(0, 25, 447, 56));
    QCOMPARE(form_->Panel3.geometry(), QRect(0, 81, 447, 25));
    QCOMPARE(form_->Label6.geometry(), QRect(0, 106, 447, 41));
    QCOMPARE(form_->Button1.geometry(), QRect(371, 1, 75, 23));
    QCOMPARE(form_->Edit3.geometry(), QRect(200, 6, 57, 27));
    form_->resize(600, 200);
    // Layout after a resize is applied during event processing, so this waits for it before
    // checking.
    QTRY_COMPARE(form_->Panel1.width(), 600);
    // Label6 keeps its top at 106 and takes the rest of the height: 200 - 106 = 94.
    QCOMPARE(form_->Label6.geometry(), QRect(0, 106, 600, 94));
    // The browse button stays 76 pixels from the right edge: 600 - 76 = 524. The start and close
    // buttons keep their fixed positions.
    QCOMPARE(form_->Button2.geometry(), QRect(524, 1, 75, 23));
    QCOMPARE(form_->Button3.geometry(), QRect(8, 112, 129, 27));
    QCOMPARE(form_->Button4.geometry(), QRect(312, 112, 129, 27));
  }

  void fitsEveryCaptionIntoItsLabel() {
    // The pixel widths below only hold at 96 DPI, so the test pins that first.
    QCOMPARE(form_->logicalDpiX(), 96);
    for (vcl::TLabel* label : {&form_->Label1, &form_->Label2, &form_->Label3, &form_->Label4, &form_->Label5}) {
      // Compares the pixel advance of the caption in the label's own font with the width inside
      // its frame.
      const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
      QVERIFY2(needed <= label->contentsRect().width(),
               qPrintable(QStringLiteral("%1 needs %2 pixels, has %3")
                              .arg(label->text())
                              .arg(needed)
                              .arg(label->contentsRect().width())));
    }
  }

  // Each row fills every earlier field with valid values, so the only thing it can trip is the
  // check it names, proving the checks run in this order.
  void refusesWrongEntriesInOrder_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("message");
    const QString in = QStringLiteral("<input>");
    const QString out = QStringLiteral("<output>");
    QTest::newRow("no input") << "" << out << "1" << "1" << "入力ファイルを指示して下さい";
    QTest::newRow("missing input") << "/nowhere/x.txt" << out << "1" << "1" << "入力ファイルが存在しません　指示して下さい";
    QTest::newRow("folder as input") << "/" << out << "1" << "1" << "入力ファイルが存在しません　指示して下さい";
    QTest::newRow("no output") << in << "" << "1" << "1" << "出力ファイルを指示して下さい";
    // Both radius and scale are empty here, and the radius message is expected, so radius is
    // checked before scale.
    QTest::newRow("no radius") << in << out << "" << "" << "円半径を指示して下さい";
    QTest::newRow("radius 0") << in << out << "0" << "1" << "円半径を指示して下さい(0.001以上)";
    QTest::newRow("radius -1") << in << out << "-1" << "1" << "円半径を指示して下さい(0.001以上)";
    // A unit suffix, blanks only and a full-width digit are all refused, so the radius must be a
    // plain number of at least 0.001.
    QTest::newRow("radius 0.5mm") << in << out << "0.5mm" << "1" << "円半径を指示して下さい(0.001以上)";
    QTest::newRow("radius blanks") << in << out << "   " << "1" << "円半径を指示して下さい(0.001以上)";
    QTest::newRow("radius full-width") << in << out << "１" << "1" << "円半径を指示して下さい(0.001以上)";
    QTest::newRow("no scale") << in << out << "0.001" << "" << "倍率を指示して下さい";
    QTest::newRow("scale 0") << in << out << "1" << "0" << "倍率を指示して下さい";
    // 0.000001 is refused, while acceptsTheSmallestRadius accepts 0.0000011.
    QTest::newRow("scale 0.000001") << in << out << "1" << "0.000001" << "倍率を指示して下さい";
    QTest::newRow("scale blanks") << in << out << "1" << " " << "倍率を指示して下さい";
  }

  // The placeholders `<input>` and `<output>` are replaced by paths in the temporary folder, which
  // is known only at run time.
  void refusesWrongEntriesInOrder() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, radius);
    QFETCH(QString, scale);
    QFETCH(QString, message);
    const QString out = folder_.filePath(QStringLiteral("out.txt"));
    form_->Edit1.setText(input == QStringLiteral("<input>") ? input_ : input);
    form_->Edit2.setText(output == QStringLiteral("<output>") ? out : output);
    form_->Edit3.setText(radius);
    form_->Edit4.setText(scale);
    const Box box = AnswerBox([&] { QTest::mouseClick(&form_->Button3, Qt::LeftButton); });
    QCOMPARE(box.text, message);
    // A refused entry must not create the output file or change the status line.
    QVERIFY(!QFile::exists(out));
    QCOMPARE(form_->Label6.text(), QString());
    QVERIFY(form_->Button3.isEnabled());
  }

  void reportsAnOverflowingEntryAndGoesOn() {
    form_->Edit1.setText(input_);
    // 1e400 exceeds the range of a double, so parsing the radius overflows.
    form_->Edit3.setText(QStringLiteral("1e400"));
    const Box box = AnswerBox([&] { QTest::mouseClick(&form_->Button3, Qt::LeftButton); });
    // The report ends in a period added by ErrorReportText, shown with a Critical icon, and the
    // form stays ready.
    QCOMPARE(box.text, QStringLiteral("浮動小数点数のオーバーフロー."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, application_.Title());
    QVERIFY(form_->Button3.isEnabled());
    QCOMPARE(form_->Label6.text(), QString());
  }

  void acceptsTheSmallestRadius() {
    const QString out = folder_.filePath(QStringLiteral("small.txt"));
    form_->Edit1.setText(input_);
    form_->Edit2.setText(out);
    form_->Edit3.setText(QStringLiteral("0.001"));
    // The smallest radius together with a scale just above the refused 0.000001.
    form_->Edit4.setText(QStringLiteral("0.0000011"));
    QTest::mouseClick(&form_->Button3, Qt::LeftButton);
    // The status shows the point count: 2 for the two-line input file.
    QCOMPARE(form_->Label6.text(), QStringLiteral("完了 (2)"));
    QVERIFY(ReadText(out).contains(" 0.001 1 0 0 6.28318530717959 100\r\n"));
  }

  void convertsWithProgressWhileTheWindowStaysUsable() {
    QByteArray points;
    // Enough points to pass the 1000 and 2000 progress steps.
    for (int i = 0; i < 2500; ++i) points += "1,2,3\r\n";
    WriteText(input_, points);
    const QString out = folder_.filePath(QStringLiteral("out.txt"));
    form_->Edit1.setText(input_);
    form_->Edit2.setText(out);
    form_->Edit3.setText(QStringLiteral("0.5"));
    form_->Edit4.setText(QStringLiteral("2"));
    QStringList seen;
    bool disabled_while_running = false;
    // Records each distinct status seen between rounds, and edits the scale while the start button
    // is disabled, that is, while the run is in progress.
    EachRound watcher([&] {
      if (seen.isEmpty() || seen.back() != form_->Label6.text()) seen << form_->Label6.text();
      if (!form_->Button3.isEnabled()) {
        disabled_while_running = true;
        form_->Edit4.setText(QStringLiteral("1000"));  // changes nothing of the running conversion
      }
    });
    watcher.Start();
    // Alt+S reaches the start button through the `&S` mnemonic in its caption.
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(form_->Label6.text(), QStringLiteral("完了 (2500)"));
    watcher.Stop();
    if (seen.back() != form_->Label6.text()) seen << form_->Label6.text();  // the end came after the last round
    QVERIFY(disabled_while_running);
    QVERIFY(form_->Button3.isEnabled());
    // Slicing from the first start status drops the blank status seen before the run began.
    QCOMPARE(seen.mid(seen.indexOf(QStringLiteral("開始"))),
             QStringList({QStringLiteral("開始"), QStringLiteral("読込中：1000"), QStringLiteral("読込中：2000"),
                          QStringLiteral("完了 (2500)")}));
    const QByteArray output = ReadText(out);
    // With scale 2, the point 1,2,3 is written as 2.000000 4.000000 and the radius 0.5 as 0.500.
    // The later edit to a scale of 1000 has no effect.
    QVERIFY(output.startsWith("cn0 2.5 2.5 0 5\r\ncc0\r\nc2 2.000000 4.000000 10 0 \"6.000000 , 6.000000\r\nlc10 255\r\n"
                              "sc 2.000000 4.000000 0.500 1 0 0 6.28318530717959 100\r\n"));
    // 2 + 2500 * 2 + 1 = 5003 lines ending in CRLF.
    QCOMPARE(output.count("\r\n"), 2 + 2500 * 2 + 1);
  }

  void showsTheFailureOfARun() {
    form_->Edit1.setText(input_);
    // The output path is the input file itself, so creating the output fails before any point is
    // counted.
    form_->Edit2.setText(input_);
    QTest::mouseClick(&form_->Button3, Qt::LeftButton);
    QCOMPARE(form_->Label6.text(), QStringLiteral("失敗 (0)：出力ファイルを作成できません"));
    // The failed run must leave the input's bytes untouched.
    QCOMPARE(ReadText(input_), QByteArray("1.5,2,3\r\n4 5 6 0 0 255\r\n"));
    QVERIFY(form_->Button3.isEnabled());
  }

  void changesNothingWhenADialogIsCancelled() {
    form_->Edit1.setText(input_);
    const QString output = form_->Edit2.text();
    // With a preset answer of nullopt the dialog counts as cancelled without being shown; the same
    // holds for the save and colour dialogs below.
    form_->OpenDialog1.PresetAnswer(std::nullopt);
    QTest::mouseClick(&form_->Button1, Qt::LeftButton);
    form_->SaveDialog1.PresetAnswer(std::nullopt);
    QTest::mouseClick(&form_->Button2, Qt::LeftButton);
    form_->ColorDialog1.PresetAnswer(std::nullopt);
    QTest::mouseClick(&form_->Panel4, Qt::LeftButton);
    QCOMPARE(form_->Edit1.text(), input_);
    QCOMPARE(form_->Edit2.text(), output);
    QCOMPARE(form_->Panel4.Color(), 0x0000FF);
    QCOMPARE(form_->Label6.text(), QString());
  }

  void opensTheBrowseDialogsOnTheFolderAndNameOfTheirPath() {
    form_->Edit1.setText(input_);
    form_->OpenDialog1.PresetAnswer(QStringLiteral("/chosen/in.csv"));
    QTest::mouseClick(&form_->Button1, Qt::LeftButton);
    // The open dialog starts in the folder of the current input path, and its FileName is the
    // chosen path.
    QCOMPARE(form_->OpenDialog1.InitialDir, folder_.path());
    QCOMPARE(form_->OpenDialog1.FileName, QStringLiteral("/chosen/in.csv"));
    QCOMPARE(form_->Edit1.text(), QStringLiteral("/chosen/in.csv"));

    form_->Edit2.setText(QStringLiteral("/ZTEMP.TXT"));
    form_->SaveDialog1.PresetAnswer(std::nullopt);
    QTest::mouseClick(&form_->Button2, Qt::LeftButton);
    // For the path /ZTEMP.TXT the save dialog gets the folder "/" and only the name part, even
    // when it is then cancelled.
    QCOMPARE(form_->SaveDialog1.InitialDir, QStringLiteral("/"));
    QCOMPARE(form_->SaveDialog1.FileName, QStringLiteral("ZTEMP.TXT"));
  }

  // Uses Qt's own widget dialog; the child names fileTypeCombo, listView and fileNameEdit belong
  // to it.
  void drivesTheRealOpenDialog() {
    const QString upper = folder_.filePath(QStringLiteral("UPPER.TXT"));
    WriteText(upper, "1 2 3\r\n");
    WriteText(folder_.filePath(QStringLiteral("points.doc")), "");
    form_->Edit1.setText(input_);
    QString filter_shown;
    QStringList listed;
    const bool shown = WhileModal<QFileDialog>([&] { QTest::mouseClick(&form_->Button1, Qt::LeftButton); },
                                               [&](QFileDialog& dialog) {
                                                 filter_shown = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
                                                 auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
                                                 // The directory listing fills in asynchronously, so
                                                 // this polls every 20 ms, up to 100 times, until at
                                                 // least two entries appear.
                                                 for (int wait = 0; wait < 100 && listed.size() < 2; ++wait) {
                                                   QTest::qWait(20);
                                                   listed.clear();
                                                   for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                                                     listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
                                                   }
                                                 }
                                                 // Typing the full path and pressing Open is how a
                                                 // user would choose the file.
                                                 dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(upper);
                                                 dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
                                               });
    QVERIFY(shown);
    QCOMPARE(filter_shown, QStringLiteral("テキストファイル(*.txt,*.csv)"));
    // The filter must match the upper-case .TXT name as well as the lower-case one, and must hide
    // the .doc file.
    QVERIFY2(listed.contains(QStringLiteral("UPPER.TXT")) && listed.contains(QStringLiteral("points.txt")),
             qPrintable(listed.join(u' ')));
    QVERIFY(!listed.contains(QStringLiteral("points.doc")));
    QCOMPARE(form_->Edit1.text(), upper);
  }

  void drivesTheRealSaveDialogAndItsOverwriteQuestion() {
    const QString existing = folder_.filePath(QStringLiteral("ZTEMP.TXT"));
    WriteText(existing, "old");
    form_->Edit2.setText(existing);
    Box question;
    const bool shown = WhileModal<QFileDialog>([&] { QTest::mouseClick(&form_->Button2, Qt::LeftButton); },
                                               [&](QFileDialog& dialog) {
                                                 // The overwrite question is modal and opens inside
                                                 // the Save click, so the answer must be scheduled
                                                 // before the click.
                                                 QTimer::singleShot(50, [&] {
                                                   auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                                   // If no message box is up after 50 ms, `question`
                                                   // stays empty and the checks below fail.
                                                   if (box == nullptr) return;
                                                   question.text = box->text();
                                                   box->button(QMessageBox::Yes)->click();
                                                 });
                                                 dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
                                               });
    QVERIFY(shown);
    QVERIFY(question.text.contains(QStringLiteral("ZTEMP.TXT")));
    QVERIFY(!question.text.contains(QStringLiteral("already exists")));  // Qt's own texts are Japanese
    // Confirming the overwrite keeps the existing path in the output field.
    QCOMPARE(form_->Edit2.text(), existing);
  }

  // QColorDialog's custom colours are shared by the whole process, so the form's CustomColors
  // decide what survives between picks.
  void keepsCustomColoursOnlyFromConfirmedPicks() {
    const QColor blue(0, 0, 255);
    const QColor green(0, 255, 0);
    // A cancelled pick that added a custom colour leaves the slots as they were.
    QColor slot_seen;
    QVERIFY(WhileModal<QColorDialog>([&] { QTest::mouseClick(&form_->Panel4, Qt::LeftButton); },
                                     [&](QColorDialog& dialog) {
                                       // Sets slot 0 inside the dialog, then cancels.
                                       QColorDialog::setCustomColor(0, blue);
                                       dialog.reject();
                                     }));
    // After the cancel, the form's slot 0 stays empty and the colour stays 0x0000FF.
    QVERIFY(!form_->ColorDialog1.CustomColors[0].has_value());
    QCOMPARE(form_->Panel4.Color(), 0x0000FF);
    // The next pick starts from the kept slots, and a confirmed one keeps its slots.
    QVERIFY(WhileModal<QColorDialog>([&] { QTest::mouseClick(&form_->Panel4, Qt::LeftButton); },
                                     [&](QColorDialog& dialog) {
                                       slot_seen = QColorDialog::customColor(0);
                                       QColorDialog::setCustomColor(1, blue);
                                       dialog.setCurrentColor(green);
                                       dialog.accept();
                                     }));
    // Slot 0 shows white rather than the blue from the cancelled pick.
    QCOMPARE(slot_seen, QColor(Qt::white));
    QCOMPARE(form_->Panel4.Color(), 0x00FF00);
    QCOMPARE(form_->ColorDialog1.CustomColors[1], std::optional<QColor>(blue));
    QVERIFY(WhileModal<QColorDialog>([&] { QTest::mouseClick(&form_->Panel4, Qt::LeftButton); },
                                     [&](QColorDialog& dialog) {
                                       slot_seen = QColorDialog::customColor(1);
                                       // The dialog opens on the panel's current colour.
                                       QCOMPARE(dialog.currentColor(), green);
                                       dialog.reject();
                                     }));
    QCOMPARE(slot_seen, blue);
  }

  void closesOnlyAfterTheRunHasFinished() {
    QByteArray points;
    // LF-only line endings are accepted as well.
    for (int i = 0; i < 3000; ++i) points += "1 2 3\n";
    WriteText(input_, points);
    form_->Edit1.setText(input_);
    form_->Edit2.setText(folder_.filePath(QStringLiteral("out.txt")));
    bool visible_after_close = false;
    EachRound closer([&] {
      if (!form_->Button3.isEnabled()) {
        // Pressing close while the run is active must not hide the window at once.
        QTest::mouseClick(&form_->Button4, Qt::LeftButton);
        visible_after_close |= form_->isVisible();
      }
    });
    closer.Start();
    // The click returns only after the run has ended, since the conversion processes events inside
    // it.
    QTest::mouseClick(&form_->Button3, Qt::LeftButton);
    closer.Stop();
    QVERIFY(visible_after_close);
    QCOMPARE(form_->Label6.text(), QStringLiteral("完了 (3000)"));
    // The close that was requested takes effect once the run has finished.
    QVERIFY(!form_->isVisible());
  }

  void keepsTheRunningConversionWhateverTheUserDoes() {
    QByteArray points;
    for (int i = 0; i < 20'000; ++i) points += "1 2 3\r\n";
    WriteText(input_, points);
    const QString out = folder_.filePath(QStringLiteral("out.txt"));
    const QString other = folder_.filePath(QStringLiteral("other.txt"));
    WriteText(other, "7 8 9\r\n");
    form_->Edit1.setText(input_);
    form_->Edit2.setText(out);
    int starts = 0;
    int pumps = 0;
    QString last_status;
    EachRound user([&] {
      // Counts changes into the start status, so a second run would show up as a second start.
      if (form_->Label6.text() == QStringLiteral("開始") && last_status != form_->Label6.text()) ++starts;
      last_status = form_->Label6.text();
      if (form_->Button3.isEnabled()) return;
      ++pumps;
      // Every action below targets a run in progress: start again, Alt+S, drop another file,
      // change both numbers, and close on the tenth round.
      QTest::mouseClick(&form_->Button3, Qt::LeftButton);
      QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(other)});
      QDropEvent drop(QPointF(200, 130), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form_.get(), &drop);
      form_->Edit3.setText(QStringLiteral("5"));
      form_->Edit4.setText(QStringLiteral("abc"));
      if (pumps == 10) form_->close();
    });
    user.Start();
    QTest::mouseClick(&form_->Button3, Qt::LeftButton);
    QTest::qWait(300);  // shortcut clicks that were pressed come late
    user.Stop();
    QVERIFY(pumps >= 10);
    // All of this leaves exactly one run, with the original input, radius 1 and scale 1, as the
    // last `sc` line shows.
    QCOMPARE(starts, 1);
    QCOMPARE(form_->Label6.text(), QStringLiteral("完了 (20000)"));
    QCOMPARE(form_->Edit1.text(), input_);
    const QByteArray output = ReadText(out);
    // 2 + 20000 * 2 + 1 = 40003 lines.
    QCOMPARE(output.count("\r\n"), 2 + 20'000 * 2 + 1);
    QVERIFY(output.endsWith("sc 1.000000 2.000000 1.000 1 0 0 6.28318530717959 100\r\n"));
    QVERIFY(!form_->isVisible());
  }

  void takesAFileDroppedOnTheWindow() {
    // Sends a drag enter and then a drop, the order a real drag delivers them.
    const auto drop = [&](const QList<QUrl>& urls) {
      QMimeData data;
      data.setUrls(urls);
      QDragEnterEvent enter(QPoint(200, 130), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form_.get(), &enter);
      QDropEvent drop(QPointF(200, 130), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form_.get(), &drop);
    };
    // A drop carrying two files is ignored.
    drop({QUrl::fromLocalFile(input_), QUrl::fromLocalFile(QStringLiteral("/b.txt"))});
    QCOMPARE(form_->Edit1.text(), QString());
    drop({QUrl::fromLocalFile(input_)});
    QCOMPARE(form_->Edit1.text(), input_);
  }

  void switchesTheInputMethodOffInTheNumberEntries() {
    vcl::TEdit ordinary(form_.get());
    // The ordinary TEdit serves as a control: only the two number fields turn input methods off.
    for (QWidget* edit : {static_cast<QWidget*>(&form_->Edit3), static_cast<QWidget*>(&form_->Edit4),
                          static_cast<QWidget*>(&ordinary)}) {
      edit->setFocus();
      QInputMethodQueryEvent query(Qt::ImEnabled);
      QApplication::sendEvent(edit, &query);
      QCOMPARE(query.value(Qt::ImEnabled).toBool(), edit == &ordinary);
    }
  }

  void namesTheApplicationAfterItsExecutable() {
    // A name without a dot stays as it is. With a dot, the part before the first dot is
    // capitalised, for example PtConv.Exe gives Ptconv and ABC.def.ghi gives Abc. Dots in folder
    // names are ignored.
    QCOMPARE(vcl::ApplicationTitleOf(QStringLiteral("/usr/bin/ptconv")), QStringLiteral("ptconv"));
    QCOMPARE(vcl::ApplicationTitleOf(QStringLiteral("/opt/PtConv.Exe")), QStringLiteral("Ptconv"));
    QCOMPARE(vcl::ApplicationTitleOf(QStringLiteral("/x.y/ABC.def.ghi")), QStringLiteral("Abc"));
    // A period is added only when the text doesn't already end in '.' or '!'.
    QCOMPARE(vcl::ErrorReportText(QStringLiteral("abc")), QStringLiteral("abc."));
    QCOMPARE(vcl::ErrorReportText(QStringLiteral("abc.")), QStringLiteral("abc."));
    QCOMPARE(vcl::ErrorReportText(QStringLiteral("abc!")), QStringLiteral("abc!"));  // '!' comes before '.'
  }

  void writesNothingIntoTheHomeFolder() {
    // Every test before this one ran with HOME pointing at an empty folder.
    QCOMPARE(QDir(qEnvironmentVariable("HOME")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
  }

  void comesBackReadyAfterAnErrorInsideTheRun() {
    // Files that fail as a writer thread that cannot start would.
    class ThrowingRead final : public ptconv::FileSystem {
     public:
      ptconv::Opened<ptconv::InputFile> OpenRead(const std::string&) override {
        // EAGAIN thrown as std::system_error from inside the run.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ptconv::Opened<ptconv::OutputFile> CreateWrite(const std::string&) override { return {}; }
      // Exists answering true lets the input pass the entry checks, so the error can only come
      // from the run.
      bool Exists(const std::string&) override { return true; }
    } throwing;
    // A separate form built on the throwing file system; form_ from init stays shown beside it.
    TForm1 form(application_, throwing);
    form.show();
    form.Edit1.setText(input_);
    QTest::mouseClick(&form.Button3, Qt::LeftButton);
    // An exception other than the known failures is reported as a generic error, with 0 points,
    // and the form is ready again.
    QCOMPARE(form.Label6.text(), QStringLiteral("失敗 (0)：予期しないエラーが発生しました"));
    QVERIFY(form.Button3.isEnabled());
  }

  // Last: the request to end stays with the process.
  void endsOnARequestToEndAfterCleaningUp() {
    // Enough points that the run is still going when the signal is raised.
    QByteArray points;
    for (int i = 0; i < 20'000; ++i) points += "1 2 3\r\n";
    WriteText(input_, points);
    const QString out = folder_.filePath(QStringLiteral("out.txt"));
    // A previous output that the interrupted run must not leave behind in a changed state.
    WriteText(out, "the last drawing");
    form_->Edit1.setText(input_);
    form_->Edit2.setText(out);
    // The test framework puts its own handler (a stack trace) in front of the
    // application's; the application's goes back in front.
    ptconv::CatchStopSignals({SIGTERM});
    bool requested = false;
    EachRound logout([&] {
      // `raise` returns 0 on success, and the flag stops a second signal from being sent.
      if (!form_->Button3.isEnabled() && !requested) requested = raise(SIGTERM) == 0;
    });
    logout.Start();
    QTest::mouseClick(&form_->Button3, Qt::LeftButton);
    logout.Stop();
    QVERIFY(requested);
    // The status ends in the interrupted text, the old output is gone, no hidden temporary files
    // matching .*.ptconv-* remain, and the window is hidden.
    QVERIFY(form_->Label6.text().endsWith(QStringLiteral("：中断されました")));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(QDir(folder_.path()).entryList({QStringLiteral(".*.ptconv-*")}, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!form_->isVisible());
  }

 private:
  vcl::TApplication& application_;
  // The real file system that every form created in init uses.
  ptconv::PosixFileSystem files_;
  std::unique_ptr<TForm1> form_;
  // Created once for the test object, so files written by earlier tests stay in it until the
  // object is destroyed.
  QTemporaryDir folder_;
  // Path of points.txt in the temporary folder, rewritten by init before each test.
  QString input_;
};

int main(int argc, char** argv) {
  // The application title comes from the executable path given by argv[0].
  vcl::TApplication application(argv[0]);
  WindowTest test(application);
  // Runs every private slot in declaration order, with init and cleanup around each one.
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
