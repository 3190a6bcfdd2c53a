/*
 * Cuts a command line into arguments, joins arguments into one path and picks the action from that
 * path's extension.
 */
#include "app/command_line.h"

#include "engine/io/path.h"

namespace parcella {

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  std::vector<std::wstring> arguments;
  std::size_t i = 0;
  const std::size_t n = command_line.size();
  for (;;) {
    while (i < n && command_line[i] <= L' ') ++i;
    if (i >= n) break;
    std::wstring argument;
    while (i < n && command_line[i] > L' ') {
      if (command_line[i] == L'"') {
        ++i;
        while (i < n && command_line[i] != L'"') argument += command_line[i++];
        // An unclosed quote runs to the end, where there is nothing to skip.
        if (i < n) ++i;
      } else {
        argument += command_line[i++];
      }
    }
    // Stored even when empty, so "" counts as an argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
  std::wstring joined;
  for (const std::wstring& argument : arguments) joined += argument + L' ';
  // An empty list has no blank to remove.
  if (!joined.empty()) joined.pop_back();
  return joined;
}

UnattendedAction ActionFor(const std::wstring& path) {
  // ".001" merges, ".100" splits; only the name counts.
  return ExtensionOf(path).starts_with(L".0") ? UnattendedAction::Merge : UnattendedAction::Split;
}

}  // namespace parcella
