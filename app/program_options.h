// The Linux program's own command line: options first, then the path.
// `--` ends the options, so a file whose name begins with "-" can still be
// named. Everything from the first operand on is the path, joined with
// blanks as the unattended mode joins its arguments.
#pragma once

#include <string>
#include <vector>

namespace parcella {

enum class ProgramRequest { Run, Help, Version, UsageError };

struct ProgramOptions {
  ProgramRequest request = ProgramRequest::Run;
  std::vector<std::wstring> operands;  // the path's pieces, for JoinArguments
  std::wstring error;                  // why the line was refused (UsageError only)
};

// Reads the arguments after the program's name. An unknown option is a
// usage error, even next to --help; so is a run without a path (no
// operand, or only empty ones that join into nothing).
ProgramOptions ParseProgramOptions(const std::vector<std::wstring>& arguments);

// "Aufruf: parcella [OPTION]... [--] PFAD"
std::wstring UsageLine();
// What --help prints: the usage line, what the program does, the options,
// the settings file and the exit statuses.
std::wstring HelpText();
// What --version prints: "parcella 1.1.0".
std::wstring ProgramVersionLine();

}  // namespace parcella
