// The Linux program: the unattended mode without a window. `parcella PATH`
// splits PATH with the stored settings, or with the size and folder its
// options give, or, for a segment, restores its file and removes the
// segments. Messages go to stderr; on a terminal so does a line that shows
// the progress.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_form.h"
#include "app/program_options.h"
#include "app/terminal_progress.h"
#include "engine/io/file_system.h"
#include "engine/io/text.h"
#include "shell/dirscan.h"
#include "texts/language.h"
#include "texts/texts.h"

namespace {

using parcella::ToUtf8;

// Ctrl+C, a closed terminal or a polite kill: the run stops within a
// second, wherever it is (a copy after its block, a repair between its
// steps), removes what it wrote and releases the set's lock. The handler
// stays for every later signal: a second Ctrl+C, pressed because the first
// seemed slow, would otherwise kill the program by the default action in
// the middle of that clean-up and leave the lock file and temporary files
// behind. The first signal's number counts. Ctrl+\ (SIGQUIT) and SIGKILL
// still end the program at once.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void OnStopSignal(int number) {
  if (stop_signal == 0) stop_signal = number;
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}

// The chosen view, asked to stop once a signal has come.
class StoppableView final : public parcella::ProgressView {
 public:
  explicit StoppableView(parcella::ProgressView& inner) : inner_(inner) {}
  void ClearList() override { inner_.ClearList(); }
  void AddToList(const std::wstring& name) override { inner_.AddToList(name); }
  void SetMax(std::int64_t total) override { inner_.SetMax(total); }
  void SetPosition(std::int64_t done) override { inner_.SetPosition(done); }
  void Update() override { inner_.Update(); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  bool CancelRequested() override { return stop_signal != 0; }

 private:
  parcella::ProgressView& inner_;
};

// A path in a message keeps its own bytes, as the terminal shows names.
// The window's texts break their lines with "\r"; here they run on.
void Say(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\r', L' ');
  while (!text.empty() && text.back() == L' ') text.pop_back();
  std::fprintf(stderr, "parcella: %s\n", parcella::ToNativeName(text).c_str());
}

class StderrHost final : public parcella::AppHost {
 public:
  explicit StderrHost(parcella::TerminalProgress* progress) : progress_(progress) {}
  void SignalFailure(const std::wstring& reason) override {
    if (progress_ != nullptr) progress_->Finish();
    if (!explained_) Say(parcella::Format(parcella::Tx::RefusedMessage, {reason}));
    refused = true;
  }
  void ShowRefusal(const std::wstring& text) override {
    if (progress_ != nullptr) progress_->Finish();
    Say(parcella::Format(parcella::Tx::RefusedMessage, {text}));
    explained_ = true;
  }
  void ReportLeftBehind(const std::wstring& text) override {
    if (progress_ != nullptr) progress_->Finish();
    Say(text);
    left_behind = true;
  }
  void ReportRebuilt(const std::wstring& text) override {
    if (progress_ != nullptr) progress_->Finish();
    Say(text);
  }
  void Terminate() override {}
  bool refused = false;
  bool left_behind = false;

 private:
  parcella::TerminalProgress* progress_;
  bool explained_ = false;
};

// Exit status: 0 done, 1 refused, 2 input/output or other failure, 4
// restored but files of the set stayed behind, 128 + the signal's number
// when a signal stopped the copy.
// `overrides` (the options) count for this run only; the settings file
// gets back what it held.
int Run(const std::vector<std::wstring>& operands, const parcella::RunOverrides& overrides) {
  // No temporary folder: this program never verifies, so a stale or hostile
  // entry where one would go stops nothing.
  const parcella::Dirscan dirs = parcella::Dirscan::ScanSettings();
  parcella::PlainHolders holders;
  // The progress line only where someone watches; a script's or a log's
  // stderr stays free of it.
  std::unique_ptr<parcella::TerminalProgress> progress;
  if (::isatty(STDERR_FILENO) == 1) {
    progress = std::make_unique<parcella::TerminalProgress>([](std::string_view text) {
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    });
  }
  parcella::SilentProgress silent;
  StoppableView view(progress ? static_cast<parcella::ProgressView&>(*progress) : silent);
  StderrHost host(progress.get());
  parcella::ParcellaMainForm form(dirs.ini_file_name, dirs.temp_dir, holders, view, host,
                                 parcella::SystemFileSystem());

  int status = 0;
  const std::wstring path = parcella::JoinArguments(operands);  // not empty: ParseProgramOptions
  try {
    form.FormCreate(path, overrides);
  } catch (const parcella::OperationCancelled&) {
    if (progress) progress->Finish();
    Say(parcella::Text(parcella::Tx::RunInterrupted));
    status = 128 + stop_signal;
  } catch (const std::exception& error) {
    if (progress) progress->Finish();
    Say(parcella::DescribeError(error));
    status = 2;
  }
  if (progress) progress->Finish();
  if (host.refused && status == 0) status = 1;
  if (host.left_behind && status == 0) status = parcella::kLeftBehindStatus;
  form.FormDestroy();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // German for a German locale, English for any other or none, chosen as
  // gettext would choose its catalogue. Before anything can say a word.
  parcella::SetTextLanguage(
      parcella::TextLanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(parcella::FromNativeName(argv[i]));
  const parcella::ProgramOptions options = parcella::ParseProgramOptions(arguments);
  switch (options.request) {
    case parcella::ProgramRequest::Help:
      std::fputs(ToUtf8(parcella::HelpText()).c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    case parcella::ProgramRequest::Version:
      std::printf("%s\n", ToUtf8(parcella::ProgramVersionLine()).c_str());
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    case parcella::ProgramRequest::UsageError:
      Say(options.error);
      std::fprintf(stderr, "%s\n%s\n", ToUtf8(parcella::UsageLine()).c_str(), ToUtf8(parcella::HelpHint()).c_str());
      return 1;
    case parcella::ProgramRequest::Run:
      break;
  }
  CatchStopSignals();
  try {
    return Run(options.operands, options.overrides);
  } catch (const std::exception& error) {
    Say(parcella::DescribeError(error));
    return 2;
  }
}
