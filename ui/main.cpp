#include "platform/vcl.h"
#include "ui/Unit1.h"

int main(int, char** argv) {
  // The window reads no command line: Qt sees the program's name alone.
  vcl::TApplication application(argv[0]);
  TForm1 form(application);
  return application.Run(form);
}
