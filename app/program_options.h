// The Linux program's own command line: options first, then the path.
// `--` ends the options, so a file whose name begins with "-" can still be
// named. Everything from the first operand on is the path, joined with
// blanks as the unattended mode joins its arguments. An option's value
// follows as getopt takes it: "--size=1M" or "--size 1M", "-b1M" or "-b 1M".
#pragma once

#include <string>
#include <vector>

#include "app/run_overrides.h"

namespace parcella {

enum class ProgramRequest { Run, Help, Version, UsageError };

struct ProgramOptions {
  ProgramRequest request = ProgramRequest::Run;
  std::vector<std::wstring> operands;  // the path's pieces, for JoinArguments
  RunOverrides overrides;              // what this run does in place of the settings
  std::wstring error;                  // why the line was refused (UsageError only)
};

// Reads the arguments after the program's name. An unknown option, an
// option without its value or with one it cannot take, and -b together
// with -n are usage errors, even next to --help; so is a run without a
// path (no operand, or only empty ones that join into nothing), a size for
// a path that names a segment (it is restored, not split), and a target
// folder that does not exist or is no folder (looked up only for a run).
// SIZE is a whole number of bytes, or one followed by K or KB (1024 bytes)
// or M or MB (1048576 bytes).
ProgramOptions ParseProgramOptions(const std::vector<std::wstring>& arguments);

// "Usage: parcella [OPTION]... [--] PATH", in the current language.
std::wstring UsageLine();
// What --help prints: the usage line, what the program does, the options,
// the settings file and the exit statuses.
std::wstring HelpText();
// The line after a usage error's usage line: where to learn more.
std::wstring HelpHint();
// What --version prints: "parcella 1.1.0".
std::wstring ProgramVersionLine();

}  // namespace parcella
