// Saves a picture of the main window as it first shows, for the README.
#include <QPixmap>
#include <QTimer>

#include "platform/files.h"
#include "platform/vcl.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const QString target = QString::fromLocal8Bit(argv[1]);
  vcl::TApplication application(argv[0]);
  ptconv::PosixFileSystem files;
  TForm1 form(application, files);
  form.show();
  int status = 1;
  QTimer::singleShot(500, &form, [&] {
    status = form.grab().save(target) ? 0 : 1;
    form.close();
  });
  application.Run(form);
  return status;
}
