#include "system/files.h"
#include "vcl/vcl.h"
#include "ui/Unit1.h"

int main(int, char** argv) {
  // The window reads no command line: the toolkit sees the program's name alone.
  vcl::TApplication application(argv[0]);
  const std::unique_ptr<ptconv::FileSystem> files = ptconv::MakeSystemFileSystem();
  TForm1 form(application, *files);
  return application.Run(form);
}
