#include "app/program_options.h"

#include "app/command_line.h"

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

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::wstring>& arguments) {
  ProgramOptions options;
  bool help = false, version = false;
  std::size_t i = 0;
  for (; i < arguments.size() && IsOption(arguments[i]); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--") {
      ++i;
      break;
    }
    if (argument == L"-h" || argument == L"--help") {
      help = true;
    } else if (argument == L"--version") {
      version = true;
    } else {
      options.request = ProgramRequest::UsageError;
      options.error = L"unbekannte Option \u201E" + argument + L"\u201C";
      return options;
    }
  }
  // Options stand before the path; what follows its first piece is part
  // of it, as a path with blanks arrives in several arguments.
  options.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (help) {
    options.request = ProgramRequest::Help;
  } else if (version) {
    options.request = ProgramRequest::Version;
  } else if (JoinArguments(options.operands).empty()) {
    // Nothing to split or restore: most likely an empty variable in a
    // script, which must not pass for a run that did its work.
    options.request = ProgramRequest::UsageError;
    options.error = L"keine Datei angegeben";
  }
  return options;
}

std::wstring UsageLine() { return L"Aufruf: parcella [OPTION]... [--] PFAD"; }

std::wstring HelpText() {
  return UsageLine() +
         L"\n"
         L"Teilt die Datei PFAD mit der gespeicherten Segmentgröße in die Segmente\n"
         L"PFAD.001, PFAD.002, ... (höchstens 99). Ist PFAD ein Segment (seine Endung\n"
         L"beginnt mit \u201E.0\u201C), wird die Datei aus ihrem Satz wiederhergestellt, und die\n"
         L"Segmente werden gelöscht.\n"
         L"\n"
         L"  -h, --help     diese Hilfe zeigen\n"
         L"      --version  die Version zeigen\n"
         L"  --             Ende der Optionen: was folgt, ist der Pfad\n"
         L"\n"
         L"Auf einem Terminal zeigt die Standardfehlerausgabe den Fortschritt.\n"
         L"\n"
         L"Einstellungen: $XDG_CONFIG_HOME/Morvane/parcella/parcella.ini\n"
         L"(ohne XDG_CONFIG_HOME unter ~/.config), Abschnitt [Einstellungen]:\n"
         L"  Groesse=10            die Segmentgröße als ganze Zahl\n"
         L"  MByte=1               ihre Einheit: 0 KByte, 1 MByte\n"
         L"  Zielverzeichnis=/pfad/  Ordner der Segmente; leer: neben der Datei\n"
         L"\n"
         L"Strg+C hält das Kopieren an; was es geschrieben hat, wird wieder gelöscht.\n"
         L"\n"
         L"Exit-Status: 0 erledigt, 1 abgelehnt oder falscher Aufruf (nichts geändert),\n"
         L"2 Lesen oder Schreiben fehlgeschlagen, 4 wiederhergestellt, aber Segmente blieben,\n"
         L"128 + Signal: angehalten (130 nach Strg+C).\n"
         L"Mehr in \u201Eman parcella\u201C.\n";
}

std::wstring ProgramVersionLine() { return L"parcella " PARCELLA_WIDEN(PARCELLA_VERSION); }

}  // namespace parcella
