// The help topics the program knows and the page of the compiled help file
// that shows each one. The program opens pages by name rather than by the
// help file's context map, so the ids work whatever the help compiler
// stored beside them.
#pragma once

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
// program has looked for its own folder.
inline constexpr wchar_t kHelpFileName[] = L"Parcella.chm";

// The page (a name inside Parcella.chm, e.g. L"splitten.html") for a help
// context, or nullptr when the program has no such topic.
const wchar_t* HelpPageFor(int context) noexcept;

// Every topic of the program, for the tests that hold the compiled help
// file against this table.
std::span<const HelpTopic> HelpTopics() noexcept;

// The contents page, shown for a context without a page of its own.
const wchar_t* HelpContentsPage() noexcept;

}  // namespace parcella
