// The help topics the program knows and the page of the compiled help file
// that shows each one. The program opens pages by name rather than by the
// help file's context map, so the ids work whatever the help compiler
// stored beside them.
#pragma once

#include <string>

#include "texts/language.h"

#include <span>

namespace parcella {

struct HelpTopic {
  int context;
  const wchar_t* page;
};

// Every help id of the program. The main window's controls and commands
// use the first seven, the about dialog the last.
inline constexpr int kHelpMain = 100;
inline constexpr int kHelpSize = 200;
inline constexpr int kHelpSplit = 300;
inline constexpr int kHelpMerge = 500;
inline constexpr int kHelpBatch = 800;
inline constexpr int kHelpTarget = 900;
inline constexpr int kHelpInstall = 1000;
inline constexpr int kHelpAbout = 32000;

// The help file's name beside the program, as it is known before the
// program has looked for its own folder: the German help, and the English
// one beside it for every other user.
inline constexpr wchar_t kHelpFileName[] = L"Parcella.chm";
inline constexpr wchar_t kEnglishHelpFileName[] = L"Parcella-en.chm";

// The help file of the program `exe_path` in `language`: its name with
// ".chm" for German, "-en.chm" for English.
std::wstring HelpFileBeside(const std::wstring& exe_path, TextLanguage language);

// The page (a name inside Parcella.chm, e.g. L"splitten.html") for a help
// context, or nullptr when the program has no such topic.
const wchar_t* HelpPageFor(int context) noexcept;

// Every topic of the program, for the tests that hold the compiled help
// file against this table.
std::span<const HelpTopic> HelpTopics() noexcept;

// The contents page, shown for a context without a page of its own.
const wchar_t* HelpContentsPage() noexcept;

}  // namespace parcella
