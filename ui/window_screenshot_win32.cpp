// Saves a picture of the main window as it first shows, for the README: the
// window's client area, as a 24-bit BMP file.
#include <windows.h>

#include <fstream>
#include <vector>

#include "system/files.h"
#include "ui/Unit1.h"
#include "vcl/vcl.h"
#include "vcl/win32/vcl_win32.h"

namespace {

// Copies the client area from the window's screen drawing into a compatible bitmap, reads it back
// as 24-bit rows, and writes the BMP file header, the info header and the pixels in turn. The
// result is true only if the stream is still good after every write.
bool SaveClientArea(HWND window, const wchar_t* path) {
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right, height = client.bottom;
  const HDC screen = GetDC(window);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  // A positive height makes GetDIBits give the rows bottom-up, the order a BMP file stores them
  // in.
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // Each row is padded to a multiple of four bytes: a width of 447 gives 1341 bytes, rounded up to
  // 1344.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  // The bitmap is selected out of the memory context before it is deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof header;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The one argument is the BMP file's path; any other count ends with status 2.
  if (argc != 2) return 2;
  vcl::TApplication application("ptconv");
  const std::unique_ptr<ptconv::FileSystem> files = ptconv::MakeSystemFileSystem();
  TForm1 form(application, *files);
  form.Show();
  // Messages are pumped for a second, so the window is laid out and painted before its client area
  // is copied.
  const auto until = GetTickCount64() + 1000;
  while (GetTickCount64() < until) application.ProcessMessages();
  return SaveClientArea(vcl::win32::HandleOf(form), argv[1]) ? 0 : 1;
}
