#include "system/code_page.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ptconv {
namespace {

// The same on every system: the code page's own characters, and '?' for
// what it lacks or what is no UTF-8.
TEST(Utf8ToCodePage932, GivesEachCharacterItsBytesOrAQuestionMark) {
  constexpr struct {
    std::string_view utf8, expected;
  } kCases[] = {
      {"", ""},
      {"KBM1 No.3\t", "KBM1 No.3\t"},                         // ASCII, a control character too
      {"\xE7\x82\xB9\xE5\x90\x8D", "\x93\x5F\x96\xBC"},         // 点名
      {"\xE3\x82\xBD", "\x83\x5C"},                             // ソ, whose second byte is '\'
      {"\xEF\xBD\xB1", "\xB1"},                                 // ｱ, one byte
      {"\xE2\x91\xA0", "\x87\x40"},                             // ①, of Windows' own rows
      {"caf\xC3\xA9", "caf?"},                                  // é: no e in its place
      {"\xF0\x9F\x98\x80" "1", "?1"},                           // 😀 beyond the first 65536, one '?'
      {"\xE5\xA2\x83\xF0\xA0\x80\x8B" "1", "\x8B\xAB?1"},       // 境𠀋1
      {"a\xFF" "b", "a?b"},                                     // a byte that is no UTF-8
  };
  for (const auto& c : kCases) EXPECT_EQ(Utf8ToCodePage932(c.utf8), c.expected) << c.utf8;
}

}  // namespace
}  // namespace ptconv
