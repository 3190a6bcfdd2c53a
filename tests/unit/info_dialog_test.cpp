/*
 * Checks the two string helpers for the info dialog's file names: one reduces a program path to a
 * lower-case zip name without its folder, the other replaces an extension and keeps the folder.
 */
#include "about/info_dialog.h"

#include <gtest/gtest.h>

namespace parcella {
namespace {

TEST(InfoDialogNames, ZipnameAndExtensions) {
  EXPECT_EQ(ZipnameFor(LR"(C:\Programme\Parcella\Parcella.exe)"), L"parcella.zip");
  EXPECT_EQ(ZipnameFor(LR"(C:\P\Deriva.EXE)"), L"deriva.zip");
  EXPECT_EQ(ZipnameFor(L"ÄRGER.exe"), L"Ärger.zip");  // only A to Z are lowered

  // The cut is at the last dot of the name, so a.b.c becomes a.b.zip, and a name without a dot
  // gets the extension appended.
  const struct {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {LR"(C:\Daten\update.tar)", LR"(C:\Daten\update.zip)"},
      {LR"(C:\Daten\update)", LR"(C:\Daten\update.zip)"},
      {LR"(C:\Da.ten\update)", LR"(C:\Da.ten\update.zip)"},  // a dot in a folder is no extension
      {LR"(C:\Daten\update.zip)", LR"(C:\Daten\update.zip)"},
      {LR"(C:\Daten\a.b.c)", LR"(C:\Daten\a.b.zip)"},
      {L"parcella.zip", L"parcella.zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithExtension(c.path, L".zip"), c.expected) << c.path;
  EXPECT_EQ(WithExtension(L"parcella.zip", L".ver"), L"parcella.ver");
}

}  // namespace
}  // namespace parcella
