// The unattended mode's command line: one path, however the caller quoted it.
#pragma once

#include <string>
#include <vector>

namespace parcella {

// Splits a Windows command line the way the program's arguments are read:
// blanks (any character up to " ") separate, a double quote starts a run
// that lasts to the next quote, quotes are removed, backslashes are plain
// characters. The first entry is the program itself.
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);

// Each argument followed by one blank, the last blank removed.
std::wstring JoinArguments(const std::vector<std::wstring>& arguments);

enum class UnattendedAction { Split, Merge };

// Merge when the path's extension begins with ".0", split otherwise.
UnattendedAction ActionFor(const std::wstring& path);

}  // namespace parcella
