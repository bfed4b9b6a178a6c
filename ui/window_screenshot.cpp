// Saves a picture of the main window as it first shows, for the README.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "system/files.h"
#include "ui/Unit1.h"
#include "vcl/vcl.h"
#include "vcl/vcl_backend.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const QString target = QString::fromLocal8Bit(argv[1]);
  vcl::TApplication application(argv[0]);
  const std::unique_ptr<ptconv::FileSystem> files = ptconv::MakeSystemFileSystem();
  TForm1 form(application, *files);
  auto& window = dynamic_cast<QWidget&>(form.Widget());
  form.Show();
  int status = 1;
  QTimer::singleShot(500, &window, [&] {
    status = window.grab().save(target) ? 0 : 1;
    form.Close();
  });
  application.Run(form);
  return status;
}
