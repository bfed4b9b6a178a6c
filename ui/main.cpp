#include "system/files.h"
#include "ui/Unit1.h"
#include "vcl/vcl.h"

int main(int, char** argv) {
  // The window reads no command line: the toolkit sees the program's name alone.
  vcl::TApplication application(argv[0]);
  const std::unique_ptr<ptconv::FileSystem> files = ptconv::MakeSystemFileSystem();
  try {
    TForm1 form(application, *files);
    return application.Run(form);
  } catch (const std::exception& error) {
    // A window the system could not make: its reason in the general error report.
    application.ShowException(error);
    return 1;
  }
}
