// The Linux program: the unattended mode without a window. `parcella PATH`
// splits PATH with the stored settings or, for a segment, restores its
// file and removes the segments. Messages go to stderr.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_form.h"
#include "engine/file_system.h"
#include "engine/text.h"
#include "shell/dirscan.h"

namespace {

using parcella::ToUtf8;

void Say(const std::wstring& text) { std::fprintf(stderr, "parcella: %s\n", ToUtf8(text).c_str()); }

class StderrHost final : public parcella::AppHost {
 public:
  void SignalFailure() override {
    Say(L"abgelehnt: keine gültige Segmentgröße oder kein vollständiger Segmentsatz");
    refused = true;
  }
  void Terminate() override {}
  bool refused = false;
};

// Exit status: 0 done, 1 refused, 2 input/output or other failure.
int Run(const std::vector<std::wstring>& arguments) {
  const parcella::Dirscan dirs = parcella::Dirscan::Scan();
  parcella::PlainHolders holders;
  parcella::SilentProgress view;
  StderrHost host;
  parcella::ParcellaMainForm form(dirs.ini_file_name, dirs.temp_dir, holders, view, host);

  int status = 0;
  const std::wstring path = parcella::JoinArguments(arguments);
  try {
    form.FormCreate(path);
  } catch (const std::exception& error) {
    Say(parcella::DescribeError(error));
    status = 2;
  }
  if (path.empty()) {
    Say(L"Aufruf: parcella PFAD  (eine Datei zum Splitten oder ein Segment wie name.ext.001)");
    Say(L"Einstellungen: " + dirs.ini_file_name);
  }
  if (host.refused && status == 0) status = 1;
  form.FormDestroy();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(parcella::FromUtf8(argv[i]));
  try {
    return Run(arguments);
  } catch (const std::exception& error) {
    Say(parcella::DescribeError(error));
    return 2;
  }
}
