#include "app/program_options.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/command_line.h"
#include "app/run_texts.h"
#include "engine/io/file_system.h"
#include "engine/operations.h"
#include "engine/set/segment_set.h"
#include "texts/texts.h"

#ifndef PARCELLA_VERSION
#error "the build defines PARCELLA_VERSION"
#endif

namespace parcella {
namespace {

#define PARCELLA_WIDEN2(text) L##text
#define PARCELLA_WIDEN(text) PARCELLA_WIDEN2(text)

bool IsOption(const std::wstring& argument) {
  // A lone "-" names a file of that name, as it would for most tools that
  // do not read standard input.
  return argument.size() > 1 && argument[0] == L'-';
}

// What the options have said so far.
struct Parsed {
  bool help = false;
  bool version = false;
  RunOverrides overrides;
};

// Takes an option's value into `parsed`; returns why it cannot, or "".
using Apply = std::wstring (*)(const std::wstring& value, Parsed& parsed);

// Larger than any size or count that passes, and small enough that it
// times a unit still fits: a long row of digits is refused, never wrapped.
constexpr std::int64_t kSaturated = std::int64_t{1} << 40;

struct Number {
  bool negative = false;
  std::int64_t value = 0;
  std::wstring rest;  // what follows the digits
};

// An optional "-", then decimal digits; nothing when there are none.
std::optional<Number> LeadingNumber(const std::wstring& text) {
  Number number;
  std::size_t i = 0;
  if (i < text.size() && text[i] == L'-') {
    number.negative = true;
    ++i;
  }
  const std::size_t first_digit = i;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    number.value = std::min(kSaturated, number.value * 10 + (text[i] - L'0'));
  }
  if (i == first_digit) return std::nullopt;
  number.rest = text.substr(i);
  return number;
}

bool AllLetters(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(),
                     [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); });
}

// The window's units: K is a KByte of 1024 bytes, M an MByte of 1048576.
std::optional<std::int64_t> UnitFactor(const std::wstring& unit) {
  if (unit.empty()) return 1;
  if (unit == L"K" || unit == L"KB") return 1024;
  if (unit == L"M" || unit == L"MB") return 1048576;
  return std::nullopt;
}

std::wstring ApplySize(const std::wstring& value, Parsed& parsed) {
  const std::optional<Number> number = LeadingNumber(value);
  if (!number) return Format(Tx::InvalidSize, {value});
  const std::optional<std::int64_t> factor = UnitFactor(number->rest);
  if (!factor) {
    if (!AllLetters(number->rest)) return Format(Tx::InvalidSize, {value});
    return Format(Tx::UnknownUnit, {number->rest, value});
  }
  if (number->negative || number->value == 0) return Text(Tx::SizePositive);
  const std::int64_t bytes = std::min(kSaturated, number->value * *factor);
  if (CheckSegmentSize(bytes)) return Text(Tx::SegmentTooLarge);
  parsed.overrides.segment_bytes = bytes;
  return L"";
}

std::wstring ApplyParts(const std::wstring& value, Parsed& parsed) {
  const std::optional<Number> number = LeadingNumber(value);
  if (!number || !number->rest.empty()) return Format(Tx::InvalidCount, {value});
  if (number->negative || number->value == 0) return Text(Tx::CountPositive);
  if (number->value > kMaxSegments) return Text(Tx::TooManySegments);
  parsed.overrides.parts = static_cast<std::int32_t>(number->value);
  return L"";
}

std::wstring ApplyRecovery(const std::wstring& value, Parsed& parsed) {
  const std::optional<Number> number = LeadingNumber(value);
  if (!number || !number->rest.empty() || number->negative) return Format(Tx::InvalidCount, {value});
  if (number->value > kMaxSegments) return Text(Tx::TooMuchRecovery);
  parsed.overrides.recovery_segments = static_cast<std::int32_t>(number->value);
  return L"";
}

std::wstring ApplyTarget(const std::wstring& value, Parsed& parsed) {
  if (value.empty()) return Text(Tx::NoTargetFolder);
  parsed.overrides.target_folder = value;
  return L"";
}

std::wstring ApplyHelp(const std::wstring&, Parsed& parsed) {
  parsed.help = true;
  return L"";
}

std::wstring ApplyVersion(const std::wstring&, Parsed& parsed) {
  parsed.version = true;
  return L"";
}

struct KnownOption {
  wchar_t short_name;        // 0: none
  const wchar_t* long_name;  // without "--"
  bool takes_value;
  Apply apply;
};

// Every option the program knows; one that is added needs its row here,
// its field in RunOverrides and its lines in each language's help and manual
// page.
constexpr KnownOption kOptions[] = {
    {L'h', L"help", false, &ApplyHelp},
    {0, L"version", false, &ApplyVersion},
    {L'b', L"size", true, &ApplySize},
    {L'n', L"parts", true, &ApplyParts},
    {L't', L"target", true, &ApplyTarget},
    {L'r', L"recovery", true, &ApplyRecovery},
};

// The option `argument` names, and its value when it carries one
// ("--size=1M", "-b1M"); nothing for an option the program does not know,
// or one without a value that is given one anyway.
struct Match {
  const KnownOption* option = nullptr;
  std::wstring shown;  // the option as the user wrote it, without a value
  std::optional<std::wstring> attached;
};

std::optional<Match> FindOption(const std::wstring& argument) {
  if (argument.rfind(L"--", 0) == 0) {
    const std::size_t equals = argument.find(L'=');
    const std::wstring name = argument.substr(2, equals == std::wstring::npos ? std::wstring::npos : equals - 2);
    for (const KnownOption& known : kOptions) {
      if (name != known.long_name) continue;
      if (equals == std::wstring::npos) return Match{&known, argument, std::nullopt};
      if (!known.takes_value) return std::nullopt;
      return Match{&known, argument.substr(0, equals), argument.substr(equals + 1)};
    }
    return std::nullopt;
  }
  for (const KnownOption& known : kOptions) {
    if (known.short_name == 0 || argument[1] != known.short_name) continue;
    if (argument.size() == 2) return Match{&known, argument, std::nullopt};
    if (!known.takes_value) return std::nullopt;
    return Match{&known, argument.substr(0, 2), argument.substr(2)};
  }
  return std::nullopt;
}

// The folder must be there before the run starts: a wrong name would
// otherwise surface as a missing segment or a failed write halfway.
std::wstring CheckTargetFolder(std::wstring& folder) {
  const auto ends_in_separator = [](const std::wstring& text) {
    return !text.empty() && (IsSeparator(text.back()) || text.back() == L'/');
  };
  // Looked up by its own name: a file named with a separator after it is
  // a file all the same, and not every system finds "folder/".
  std::wstring name = folder;
  while (name.size() > 1 && ends_in_separator(name) && name[name.size() - 2] != L':') name.pop_back();
  const std::optional<DirEntry> entry = LookUp(name);
  if (!entry) return Format(Tx::TargetMissing, {folder});
  if (!entry->is_folder) return Format(Tx::TargetNotAFolder, {folder});
  // Segment names are appended to it.
  if (!ends_in_separator(folder)) folder += kSeparator;
  return L"";
}

ProgramOptions Refused(std::wstring error) {
  ProgramOptions options;
  options.request = ProgramRequest::UsageError;
  options.error = std::move(error);
  return options;
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::wstring>& arguments) {
  Parsed parsed;
  std::size_t i = 0;
  for (; i < arguments.size() && IsOption(arguments[i]); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--") {
      ++i;
      break;
    }
    const std::optional<Match> match = FindOption(argument);
    if (!match) return Refused(Format(Tx::UnknownOption, {argument}));
    std::wstring value;
    if (match->attached) {
      value = *match->attached;
    } else if (match->option->takes_value) {
      // As getopt does, the next argument is the value, whatever it looks like.
      if (i + 1 == arguments.size()) return Refused(Format(Tx::OptionNeedsValue, {match->shown}));
      value = arguments[++i];
    }
    if (std::wstring error = match->option->apply(value, parsed); !error.empty()) {
      return Refused(error);
    }
  }
  RunOverrides& overrides = parsed.overrides;
  if (overrides.segment_bytes && overrides.parts) {
    return Refused(Text(Tx::SizeAndPartsTogether));
  }
  ProgramOptions options;
  // Options stand before the path; what follows its first piece is part
  // of it, as a path with blanks arrives in several arguments.
  options.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (parsed.help) {
    options.request = ProgramRequest::Help;
    return options;
  }
  if (parsed.version) {
    options.request = ProgramRequest::Version;
    return options;
  }
  const std::wstring path = JoinArguments(options.operands);
  if (path.empty()) {
    // Nothing to split or restore: most likely an empty variable in a
    // script, which must not pass for a run that did its work.
    return Refused(Text(Tx::NoFileGiven));
  }
  if (overrides.SetsSegmentSize() && ActionFor(path) == UnattendedAction::Merge) {
    // Its set is restored and then deleted, which is not what a size asks for.
    return Refused(Format(Tx::SizeForASegment, {path}));
  }
  if (overrides.target_folder) {
    if (std::wstring error = CheckTargetFolder(*overrides.target_folder); !error.empty()) return Refused(error);
  }
  options.overrides = std::move(overrides);
  return options;
}

std::wstring UsageLine() { return Text(Tx::UsageLine); }

// The help's lines are the table's own: each language breaks and aligns
// them for its words, within 80 columns.
std::wstring HelpText() { return UsageLine() + Text(Tx::HelpBody); }

std::wstring HelpHint() { return Text(Tx::HelpHint); }

std::wstring ProgramVersionLine() { return L"parcella " PARCELLA_WIDEN(PARCELLA_VERSION); }

}  // namespace parcella
