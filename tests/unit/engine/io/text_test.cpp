#include "engine/io/text.h"

#include <gtest/gtest.h>

namespace parcella {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  const std::wstring samples[] = {L"", L"plain.bin", L"Größe Ä ß €", L"\U0001F600 smile.avi"};
  for (const std::wstring& text : samples) {
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  }
  EXPECT_EQ(ToUtf8(L"\u00e4"), "\xC3\xA4");
  EXPECT_EQ(ToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(FromUtf8("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(FromUtf8("\xC3"), L"\uFFFD");           // cut short
  EXPECT_EQ(FromUtf8("\xC0\xAF"), L"\uFFFD");  // an overlong "/"
}

// File names that are not UTF-8 come back byte for byte; valid UTF-8 reads
// as usual, and no byte turns into a replacement character that another
// name already holds.
TEST(NativeName, RoundTripsEveryByteString) {
  const std::string names[] = {
      "plain.bin", "Gr\xC3\xB6\xC3\x9F" "e.txt", "\xF0\x9F\x98\x80",
      "caf\xE9.bin",           // Latin-1
      "caf\xEF\xBF\xBD.bin",   // a real U+FFFD
      "\xED\xB2\x80",          // a surrogate spelt in UTF-8
      "\xC0\xAF", "\xE2\x82", "\xFF\xFE", "\x80" "a\xBF",
  };
  for (const std::string& bytes : names) {
    EXPECT_EQ(ToNativeName(FromNativeName(bytes)), bytes) << bytes;
  }
  EXPECT_EQ(FromNativeName("Gr\xC3\xB6\xC3\x9F" "e"), L"Größe");
  EXPECT_EQ(FromNativeName("caf\xE9"), std::wstring(L"caf") + static_cast<wchar_t>(0xDCE9));
  EXPECT_NE(FromNativeName("caf\xE9.bin"), FromNativeName("caf\xEF\xBF\xBD.bin"));
}

}  // namespace
}  // namespace parcella
