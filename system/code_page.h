// Text in the code page of Japanese Windows, in which a DXF file's text is
// written.
#pragma once

#include <string>
#include <string_view>

namespace ptconv {

// `utf8`, UTF-8 text, in code page 932 (Shift_JIS as Windows has it): each
// character as its bytes there, and as '?' each character the code page
// cannot hold (é, 😀), no near letter taken instead. What is no UTF-8 (a
// stray byte, a character cut short) becomes '?' as well, once or more. ASCII
// stays as it is, control characters included. Where the system has no
// converter to code page 932 (a static build without its modules), every
// character beyond ASCII is '?'. Throws nothing but std::bad_alloc.
std::string Utf8ToCodePage932(std::string_view utf8);

}  // namespace ptconv
