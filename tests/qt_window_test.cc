// What only the Qt back end does: its real dialogs, fonts, input method,
// mouse and keyboard, drops and the request to end the program.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include "system/files.h"
#include "system/stop_signals.h"
#include "vcl/vcl_backend.h"
#include "repeated_points.h"
#include "temp_folder.h"
#include "ui/Unit1.h"
#include "window_tests.h"

namespace {

using ptconv::testing::ReadFile;
using ptconv::testing::WriteFile;

vcl::TApplication& Application() { return window_tests::PlatformApplication(); }

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// Calls `answer` on the first modal widget of type T that opens while
// `action` runs.
template <typename T>
bool WhileModal(const std::function<void()>& action, const std::function<void(T&)>& answer) {
  bool answered = false;
  // The timer fires only while an event loop runs. For a modal dialog that is the dialog's own
  // loop inside `action`, so `answer` is called from within it, and `action` returns once `answer`
  // has closed the dialog.
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The flag limits `answer` to one call, because a closing dialog can stay the active modal
    // widget for a few more ticks. A modal widget of another type gives null from qobject_cast and
    // is passed over, such as a message box raised over a file dialog.
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()); modal != nullptr && !answered) {
      answered = true;
      answer(*modal);
    }
  });
  timer.start();
  action();
  timer.stop();
  // False when no modal widget of type T opened while `action` ran, for instance when the action
  // returned without showing one.
  return answered;
}

// Each test gets a shown form built on the system file system, a fresh temporary folder, and an
// input file in it. Declaration order matters: files_ is built before SetUp uses it, and folder_
// before input_ is derived from it. form_ is destroyed before files_.
class QtWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TForm1>(Application(), *files_);
    form_->Show();
    // Clicks, key presses, grabs and focus changes in the tests need a mapped window. The ASSERT
    // ends the test here when the window never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    // Two points with CRLF line ends, one separated by commas and one by spaces. The "完了 (2)"
    // status expected in StartsOnAClickAndOnAltS counts these two.
    WriteFile(input_, "1.5,2,3\r\n4 5 6 0 0 255\r\n");
  }

  // A dynamic_cast on a reference throws std::bad_cast when the form's widget is not a QWidget,
  // rather than yielding null.
  QWidget& Window() { return dynamic_cast<QWidget&>(form_->Widget()); }
  template <typename T>
  T& Find(const char* name) {
    // findChild searches all descendants by object name, so widgets inside panels such as
    // ComboBox1 in Panel5 are found too.
    T* widget = Window().findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
  }

  std::unique_ptr<ptconv::FileSystem> files_ = ptconv::MakeSystemFileSystem();
  std::unique_ptr<TForm1> form_;
  ptconv::testing::TempFolder folder_;
  const std::string input_ = folder_ / "points.txt";
};

TEST_F(QtWindow, IsARealWindowWithTheProgramsIconAndNamedWidgets) {
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("3D点座標ファイル変換"));
  EXPECT_EQ(Window().objectName(), QStringLiteral("Form1"));
  EXPECT_EQ(Window().size(), QSize(447, 213));
  // The icon must offer all four sizes: 16, 32, 48 and 256 pixels square.
  EXPECT_EQ(Window().windowIcon().availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
  EXPECT_EQ(Find<QLineEdit>("Edit3").text(), QStringLiteral("1"));
  EXPECT_TRUE(Find<QLineEdit>("Edit1").isReadOnly());
  EXPECT_EQ(Find<QWidget>("Panel4").palette().color(QPalette::Window), QColor(255, 0, 0));
  const QComboBox& list = Find<QComboBox>("ComboBox1");
  EXPECT_FALSE(list.isEditable());
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
  EXPECT_EQ(items, QStringList({"中心に近い点", "最低点", "最高点", "中央値", "最初の点"}));
  EXPECT_EQ(list.currentText(), QStringLiteral("中心に近い点"));
  EXPECT_EQ(&Find<QWidget>("Panel5"), list.parentWidget());
  EXPECT_EQ(Application().Title(), "window_tests");
}

TEST_F(QtWindow, FitsEveryCaptionIntoItsLabel) {
  // The width checks below hold only at 96 dots per inch, the resolution the label bounds were
  // laid out for. Label6, whose status text changes at run time, is not among the checked labels.
  EXPECT_EQ(Window().logicalDpiX(), 96);
  for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label7", "Label8", "Label9"}) {
    const QLabel& label = Find<QLabel>(name);
    // contentsRect excludes the frame and margins, so the caption's advance is compared with the
    // width actually left for text.
    const int needed = QFontMetrics(label.font()).horizontalAdvance(label.text());
    EXPECT_LE(needed, label.contentsRect().width()) << name << ": " << label.text().toStdString();
  }
  // The check box's caption shows whole beside its box.
  const QCheckBox& ground = Find<QCheckBox>("CheckBox1");
  EXPECT_LE(ground.sizeHint().width(), ground.width()) << ground.text().toStdString();
  // Every item of the list shows whole beside its arrow.
  QComboBox& list = Find<QComboBox>("ComboBox1");
  // The style reports the edit field's rectangle: the room a non-editable combo box leaves for the
  // item text beside its arrow. editable is forced off to match the list checked in the first
  // test.
  QStyleOptionComboBox option;
  option.initFrom(&list);
  option.editable = false;
  const int room = list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list).width();
  for (int i = 0; i < list.count(); ++i) {
    EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(list.itemText(i)), room) << list.itemText(i).toStdString();
  }
}

TEST_F(QtWindow, StartsOnAClickAndOnAltS) {
  std::optional<vcl::TMessage> seen;
  // The preset callback receives the message, so the test can read it without a box opening.
  Application().PresetMessageAnswer([&](const vcl::TMessage& message) { seen = message; });
  QTest::mouseClick(&Find<QPushButton>("Button3"), Qt::LeftButton);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->text, "入力ファイルを指示して下さい");

  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(folder_ / "out.txt");
  // Alt+S must reach the start button by its key. The conversion finishes later, so the status
  // label is polled: qWaitFor keeps processing events until the text matches or its timeout
  // passes.
  QTest::keyClick(&Window(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_->Label6.Text() == "完了 (2)"; }));
}

// The plain prompt shows no icon and a single OK button under the application's title. The
// overflow error shows the critical icon.
TEST_F(QtWindow, ShowsMessageBoxesWithTheApplicationsTitle) {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::Critical;
  int buttons = 0;
  EXPECT_TRUE(WhileModal<QMessageBox>([&] { form_->Button3.Click(); },
                                      [&](QMessageBox& box) {
                                        title = box.windowTitle(), text = box.text(), icon = box.icon();
                                        buttons = static_cast<int>(box.buttons().size());
                                        box.button(QMessageBox::Ok)->click();
                                      }));
  EXPECT_EQ(title, QStringLiteral("window_tests"));
  EXPECT_EQ(text, QStringLiteral("入力ファイルを指示して下さい"));
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
  form_->Edit1.SetText(input_);
  // 1e400 lies beyond the largest double, about 1.8e308, so reading Edit3 overflows.
  form_->Edit3.SetText("1e400");
  EXPECT_TRUE(WhileModal<QMessageBox>([&] { form_->Button3.Click(); },
                                      [&](QMessageBox& box) {
                                        text = box.text(), icon = box.icon();
                                        box.button(QMessageBox::Ok)->click();
                                      }));
  EXPECT_EQ(text, QStringLiteral("浮動小数点数のオーバーフロー."));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(QtWindow, DrivesTheRealOpenDialog) {
  const std::string upper = folder_ / "UPPER.TXT";
  WriteFile(upper, "1 2 3\r\n");
  WriteFile(folder_ / "points.doc", "");
  // With Edit1 pointing into folder_, the dialog is expected to list that folder, which the
  // listing checks below rely on.
  form_->Edit1.SetText(input_);
  QStringList filter_shown;  // the types offered, then the one chosen
  QStringList listed;
  const bool shown = WhileModal<QFileDialog>([&] { form_->Button1.Click(); }, [&](QFileDialog& dialog) {
    const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; i < types->count(); ++i) filter_shown << types->itemText(i);
    filter_shown << types->currentText();
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    // The dialog's model fills its rows after it opens, so the names are read again every 20 ms.
    // This stops after two names or 100 tries, about two seconds. UPPER.TXT must appear under the
    // *.txt filter, and points.doc must not.
    for (int wait = 0; wait < 100 && listed.size() < 2; ++wait) {
      QTest::qWait(20);
      listed.clear();
      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
      }
    }
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(ToQt(upper));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(filter_shown, QStringList({"テキストファイル(*.txt,*.csv)", "点群ファイル(*.las,*.laz,*.ply)", "SIMAファイル(*.sim)",
                                       "すべてのファイル(*.*)", "テキストファイル(*.txt,*.csv)"}));
  EXPECT_TRUE(listed.contains(QStringLiteral("UPPER.TXT")) && listed.contains(QStringLiteral("points.txt")))
      << listed.join(u' ').toStdString();
  EXPECT_FALSE(listed.contains(QStringLiteral("points.doc")));
  EXPECT_EQ(form_->Edit1.Text(), upper);
}

TEST_F(QtWindow, DrivesTheRealSaveDialogAndItsOverwriteQuestion) {
  const std::string existing = folder_ / "ZTEMP.TXT";
  WriteFile(existing, "old");
  form_->Edit2.SetText(existing);
  QString question;
  const bool shown = WhileModal<QFileDialog>([&] { form_->Button2.Click(); }, [&](QFileDialog& dialog) {
    // Clicking Save opens the overwrite question modally, inside the click. This timer is
    // therefore armed before the click and fires within the question's loop. If no message box is
    // up after 50 ms, question stays empty and the check on ZTEMP.TXT fails.
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      question = box->text();
      box->button(QMessageBox::Yes)->click();
    });
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(question.contains(QStringLiteral("ZTEMP.TXT")));
  EXPECT_FALSE(question.contains(QStringLiteral("already exists")));  // Qt's own texts are Japanese
  EXPECT_EQ(form_->Edit2.Text(), existing);
}

TEST_F(QtWindow, TheRealSaveDialogGivesANameTheExtensionOfTheTypeChosen) {
  struct Case {
    std::string output;  // the output as the dialog opens
    int type;            // the type then chosen, -1 for none
    std::string typed;   // the name then typed, empty for none
    std::string chosen;
    bool dxf;  // the type chosen as the dialog closes
  };
  const std::vector<Case> cases = {
      {"ZTEMP.TXT", -1, "plan", "plan.txt", false},
      {"ZTEMP.TXT", 1, "", "ZTEMP.dxf", true},  // the name's extension follows the type
      {"ZTEMP.TXT", 1, "plan", "plan.dxf", true},
      {"plan.DXF", -1, "other", "other.dxf", true},  // the type of the output's name is chosen
      {"plan.DXF", 0, "other", "other.txt", false},
      {"plan.DXF", 1, "other.TXT", "other.TXT", true},  // a name's own extension decides
  };
  // Type index 0 is the drawing-command text type and index 1 is DXF, as the expectation on
  // shown_type shows. In the case "ZTEMP.TXT", 1, "", picking DXF turns the offered name into
  // ZTEMP.dxf. In the case "plan.DXF", 1, "other.TXT", the typed extension wins despite the DXF
  // type.
  for (const Case& c : cases) {
    form_->Edit2.SetText(folder_ / c.output);
    QString shown_type;
    EXPECT_TRUE(WhileModal<QFileDialog>([&] { form_->Button2.Click(); }, [&](QFileDialog& dialog) {
      auto* const types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      if (c.type >= 0) {
        // As a click on the list does.
        types->setCurrentIndex(c.type);
        // setCurrentIndex alone emits only currentIndexChanged. activated and textActivated are
        // the signals a user's pick adds.
        emit types->activated(c.type);
        emit types->textActivated(types->itemText(c.type));
      }
      // Read after any pick and before Save. With no pick, it is the type the dialog opened with,
      // which follows the output's extension: plan.DXF opens on DXF.
      shown_type = types->currentText();
      if (!c.typed.empty()) dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(ToQt(c.typed));
      dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    })) << c.output << " " << c.typed;
    EXPECT_EQ(form_->Edit2.Text(), folder_ / c.chosen) << c.output << " " << c.typed;
    EXPECT_EQ(shown_type.toStdString(), c.dxf ? "DXFファイル(*.dxf)" : "作図コマンドファイル(*.txt)")
        << c.output << " " << c.typed;
  }
}

// vcl::TColor keeps red in the low byte and blue in the high one. Red QColor(255, 0, 0) is
// 0x0000FF, green is 0x00FF00, and blue (0, 0, 255) is 0xFF0000.
TEST_F(QtWindow, KeepsCustomColoursOnlyFromConfirmedPicks) {
  const QColor blue(0, 0, 255);
  const QColor green(0, 255, 0);
  QWidget& swatch = Find<QWidget>("Panel4");
  // A cancelled pick that added a custom colour leaves the slots as they were.
  EXPECT_TRUE(WhileModal<QColorDialog>([&] { QTest::mouseClick(&swatch, Qt::LeftButton); },
                                       [&](QColorDialog& dialog) {
                                         QColorDialog::setCustomColor(0, blue);
                                         dialog.reject();
                                       }));
  EXPECT_FALSE(form_->ColorDialog1.CustomColors[0].has_value());
  EXPECT_EQ(form_->Panel4.Color(), 0x0000FF);
  // The next pick starts from the kept slots, and a confirmed one keeps its slots.
  QColor slot_seen;
  EXPECT_TRUE(WhileModal<QColorDialog>([&] { QTest::mouseClick(&swatch, Qt::LeftButton); },
                                       [&](QColorDialog& dialog) {
                                         slot_seen = QColorDialog::customColor(0);
                                         QColorDialog::setCustomColor(1, blue);
                                         dialog.setCurrentColor(green);
                                         dialog.accept();
                                       }));
  // Slot 0 reads white, not the blue the cancelled pick set, so the cancelled change did not reach
  // the slots the next dialog starts from.
  EXPECT_EQ(slot_seen, QColor(Qt::white));
  EXPECT_EQ(form_->Panel4.Color(), 0x00FF00);
  EXPECT_EQ(form_->ColorDialog1.CustomColors[1], std::optional<vcl::TColor>(0xFF0000));
  QColor current;
  EXPECT_TRUE(WhileModal<QColorDialog>([&] { QTest::mouseClick(&swatch, Qt::LeftButton); },
                                       [&](QColorDialog& dialog) {
                                         // The third pick must find the confirmed blue in slot 1
                                         // and start from green, the panel's current colour.
                                         slot_seen = QColorDialog::customColor(1);
                                         current = dialog.currentColor();
                                         dialog.reject();
                                       }));
  EXPECT_EQ(slot_seen, blue);
  EXPECT_EQ(current, green);
}

TEST_F(QtWindow, TakesAFileDroppedOnTheWindow) {
  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // The enter event is sent before the drop, as in a real drag. The point lies inside the 447 by
    // 213 window.
    QDragEnterEvent enter(QPoint(200, 130), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window(), &enter);
    QDropEvent drop(QPointF(200, 130), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window(), &drop);
  };
  // Two files at once are refused, leaving Edit1 empty. A single file fills Edit1.
  drop({QUrl::fromLocalFile(ToQt(input_)), QUrl::fromLocalFile(QStringLiteral("/b.txt"))});
  EXPECT_EQ(form_->Edit1.Text(), "");
  drop({QUrl::fromLocalFile(ToQt(input_))});
  EXPECT_EQ(form_->Edit1.Text(), input_);
}

TEST_F(QtWindow, SwitchesTheInputMethodOffInTheNumberEntries) {
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"}) {
    QLineEdit& edit = Find<QLineEdit>(name);
    edit.setFocus();
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(&edit, &query);
    // Edit1 and Edit2 hold file paths and keep the input method. Edit3 to Edit6 take numbers and
    // must report it disabled.
    const bool number_entry = std::string(name) != "Edit1" && std::string(name) != "Edit2";
    EXPECT_EQ(query.value(Qt::ImEnabled).toBool(), !number_entry) << name;
  }
}

TEST_F(QtWindow, ReachesTheThinningAndLabelRowsByTabAndSetsThemByKeys) {
  // Key presses reach only the focused widget of the active window, so the test waits for
  // activation before tabbing.
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  Find<QLineEdit>("Edit4").setFocus();
  QStringList reached;
  for (int step = 0; step < 5; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(reached, QStringList({"Edit5", "ComboBox1", "CheckBox1", "Edit6", "Edit2"}));
  QComboBox& list = Find<QComboBox>("ComboBox1");
  // Two presses of Down from the first item select index 2, "最高点", in the order checked in the
  // first test.
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(form_->ComboBox1.ItemIndex(), 2);
  EXPECT_EQ(form_->ComboBox1.Text(), "最高点");
  QCheckBox& ground = Find<QCheckBox>("CheckBox1");
  QTest::keyClick(&ground, Qt::Key_Space);
  EXPECT_TRUE(form_->CheckBox1.Checked());
  QTest::mouseClick(&ground, Qt::LeftButton);
  EXPECT_FALSE(form_->CheckBox1.Checked());
}

TEST_F(QtWindow, OpensTheSwatchByTabAndSpaceOrEnter) {
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  Find<QPushButton>("Button1").setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &Find<QWidget>("Panel4"));
  const std::pair<Qt::Key, vcl::TColor> keys[] = {{Qt::Key_Space, 0x00FF00}, {Qt::Key_Return, 0xFF0000}};
  for (const auto& [key, colour] : keys) {
    // The preset answer stands in for the user's pick, so each key must open the dialog for the
    // panel to take the colour. Space should yield green and Return blue.
    form_->ColorDialog1.PresetAnswer(colour);
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(form_->Panel4.Color(), colour) << key;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &Find<QWidget>("Edit3"));
}

TEST_F(QtWindow, GivesTheFocusBackToTheEntryAfterTheMessageBox) {
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  form_->Edit1.SetText(input_);
  // A thinning of 0 makes the start button report a message box. Afterwards the focus is expected
  // on Edit3, the entry concerned, and not on Button3 where it was.
  form_->Edit3.SetText("0");
  Find<QPushButton>("Button3").setFocus();
  EXPECT_TRUE(WhileModal<QMessageBox>([&] { QTest::mouseClick(&Find<QPushButton>("Button3"), Qt::LeftButton); },
                                      [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); }));
  // The offscreen platform has no window manager to activate the window again.
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  EXPECT_EQ(QApplication::focusWidget(), &Find<QWidget>("Edit3"));
}

// Qt scales to the screen itself: at any pixel ratio the controls keep their
// designed bounds in its device-independent pixels (the geometry tests run at
// 1.5 too, as on a screen of 144 dots per inch), and the pictures grow.
TEST_F(QtWindow, DrawsTheThinningAndLabelRowsAtTheScreensPixelRatio) {
  // QT_SCALE_FACTOR sets the ratio, otherwise it is 1. grab returns device pixels, the logical
  // size times the ratio. At 1.5, QSize rounds 447 by 213 up to 671 by 320, and 105 by 27 to 158
  // by 41.
  const qreal ratio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1;
  EXPECT_EQ(Window().devicePixelRatioF(), ratio);
  EXPECT_EQ(Window().grab().size(), QSize(447, 213) * ratio);
  EXPECT_EQ(Find<QWidget>("Panel5").grab().size(), QSize(447, 33) * ratio);
  EXPECT_EQ(Find<QWidget>("ComboBox1").grab().size(), QSize(105, 27) * ratio);
  EXPECT_EQ(Find<QWidget>("CheckBox1").grab().size(), QSize(81, 27) * ratio);
  EXPECT_EQ(Find<QWidget>("Panel6").grab().size(), QSize(447, 33) * ratio);
  EXPECT_EQ(Find<QWidget>("Edit6").grab().size(), QSize(57, 27) * ratio);
}

// Run on its own (the request to end stays with the process).
TEST_F(QtWindow, EndsOnARequestToEndAfterCleaningUp) {
  // 20,000 points keep the conversion running long enough for the request to end to arrive midway.
  WriteFile(input_, ptconv::testing::RepeatedPoints(20'000));
  const std::string out = folder_ / "out.txt";
  WriteFile(out, "the last drawing");
  form_->Edit1.SetText(input_);
  form_->Edit2.SetText(out);
  bool requested = false;
  std::function<void()> logout = [&] {
    // The callback re-posts itself until Button3 is disabled, the sign that the conversion has
    // started. It then raises SIGTERM once.
    if (!form_->Button3.Enabled() && !requested) requested = raise(SIGTERM) == 0;
    if (!requested) Application().Post(logout);
  };
  Application().Post(logout);
  bool boxed = false;
  Application().PresetMessageAnswer([&](const vcl::TMessage&) { boxed = true; });
  // The click returns only after the conversion has stopped, and posted callbacks run meanwhile.
  // The preset is cleared after it so later code gets real boxes.
  form_->Button3.Click();
  Application().PresetMessageAnswer(nullptr);
  EXPECT_TRUE(requested);
  EXPECT_FALSE(boxed);  // the program ends: no box waits for the user
  EXPECT_TRUE(form_->Label6.Text().starts_with("失敗 (")) << form_->Label6.Text();
  // out held "the last drawing" before, so its absence means the ended conversion left neither new
  // nor old output. The hidden ".*.ptconv-*" files must be gone as well.
  EXPECT_FALSE(std::filesystem::exists(ptconv::testing::PathOf(out)));
  EXPECT_EQ(QDir(ToQt(folder_.Path())).entryList({QStringLiteral(".*.ptconv-*")}, QDir::Files | QDir::Hidden),
            QStringList());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->Visible(); }));
}

TEST_F(QtWindow, ExitsAsPtconvCliDoesWhenAskedToEnd) {
  Application().Post([] { raise(SIGTERM); });
  // The request is posted before Run, so it is handled inside Run's loop. The status is 128 plus
  // the signal number, which is 143 where SIGTERM is 15.
  EXPECT_EQ(Application().Run(*form_), 128 + SIGTERM);
}

// Every test runs with HOME pointing at an empty folder: the window keeps no
// settings and writes nothing there.
class HomeStaysEmpty final : public ::testing::Environment {
 public:
  // Runs once, after every test, to check that the home folder is still empty.
  void TearDown() override {
    const QStringList left =
        QDir(qEnvironmentVariable("HOME")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << "The home folder is not empty: " << left.join(u' ').toStdString();
  }
};
// gtest takes ownership of the environment. Registering it during static initialization makes it
// apply without code in main.
const ::testing::Environment* const home_stays_empty = ::testing::AddGlobalTestEnvironment(new HomeStaysEmpty);

}  // namespace
