/*
 * Checks the conversion between wide strings and UTF-8 in both directions, and what malformed
 * bytes turn into.
 */
#include "engine/text.h"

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
  // The literal is split because a b directly after \xFF would be read as another hex digit.
  EXPECT_EQ(FromUtf8("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(FromUtf8("\xC3"), L"\uFFFD");           // cut short
  EXPECT_EQ(FromUtf8("\xC0\xAF"), L"\uFFFD");  // an overlong "/"
}

}  // namespace
}  // namespace parcella
