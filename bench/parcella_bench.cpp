// One engine operation per run, so that bench/run.sh can time it from the
// outside exactly as it times the GNU tools it is compared with.
//
//   parcella_bench split SRC SEGSIZE OUTDIR      SplitFile into OUTDIR, with the checksum file
//   parcella_bench split-unhashed SRC SEGSIZE OUTDIR   the same without the checksum file
//   parcella_bench merge TARGET SEG...           MergeSegments of SEG... in order
//   parcella_bench restore SEG                   the unattended merge of SEG's set: checked
//                                                against its checksum file, flushed to the
//                                                disk, then the set and the file deleted
//   parcella_bench restore-unhashed SEG          the same with the checksum file not read
//   parcella_bench compare A B                   CompareFiles; exit 1 when different
//   parcella_bench verify SRC SEGDIR TMP         VerifySplit of SRC's set in SEGDIR, via TMP
//   parcella_bench time LOG CMD ARG...           runs CMD, appends "wall_us cpu_us rss_kib" to LOG
//
// Exit status as cmp has it: 0 done (or equal), 1 different, 2 trouble;
// `time` passes on the command's own status.
//
// `time` measures both sides the same way: wall-clock time from the fork to
// the reaping, and the user plus system time the command and everything it
// waited for used. The CPU time shows what each side costs when other work
// shares the machine and the wall-clock time wanders. The peak resident set
// is that of the largest single process among them (a shell that runs two
// tools one after the other reports the larger of the two), as the kernel
// accounts it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/companion/checksum_companion.h"
#include "engine/copy/compare.h"
#include "engine/copy/copy_engine.h"
#include "engine/io/file_system.h"
#include "engine/operations.h"
#include "engine/work/progress_view.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"

namespace {

using namespace parcella;

constexpr int kDone = 0;
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

// The engines take folders that end in a separator.
std::wstring AsFolder(std::wstring folder) {
  if (!folder.empty() && !IsSeparator(folder.back())) folder += kSeparator;
  return folder;
}

int Usage() {
  std::fputs(
      "usage: parcella_bench split SRC SEGSIZE OUTDIR\n"
      "       parcella_bench split-unhashed SRC SEGSIZE OUTDIR\n"
      "       parcella_bench restore SEG\n"
      "       parcella_bench restore-unhashed SEG\n"
      "       parcella_bench merge TARGET SEG...\n"
      "       parcella_bench compare A B\n"
      "       parcella_bench verify SRC SEGDIR TMP\n"
      "       parcella_bench time LOG CMD ARG...\n",
      stderr);
  return kTrouble;
}

int Split(const std::wstring& source, const std::string& size_text, const std::wstring& folder,
          bool checksums) {
  std::size_t used = 0;
  const long long size = std::stoll(size_text, &used);
  if (used != size_text.size() || size < 1 || size > INT32_MAX) return Usage();
  const std::wstring target = AsFolder(folder);
  SilentProgress view;
  SplitRequest request{source, size, target};
  request.recovery_segments = 0;  // the checksum file alone; bench/recovery.sh times the recovery data
  if (!checksums) request.companions = {};  // to show what hashing costs
  if (RunSplit(request, view, SystemFileSystem()).refusal) {
    std::fputs("refused (old segments could not be deleted)\n", stderr);
    return kTrouble;
  }
  return kDone;
}

int Merge(const std::wstring& target, const SegmentSet& set) {
  SilentProgress view;
  MergeSegments(target, set, view, nullptr, SystemFileSystem());
  return kDone;
}

// What the unattended merge does with a segment's path.
int Restore(const std::wstring& segment, bool checked) {
  SilentProgress view;
  MergeRequest request{segment, L"", AfterMerge::DeleteSet};
  if (!checked) request.companions = {};
  const MergeResult merged = RunMerge(request, view, SystemFileSystem());
  if (merged.refusal) {
    std::fputs(merged.refusal->kind == Refusal::Kind::Companion ? "refused by the checksum file\n"
                                                                : "not a complete set\n",
               stderr);
    return merged.refusal->kind == Refusal::Kind::Companion ? kDifferent : kTrouble;
  }
  return kDone;
}

int Verify(const std::wstring& source, const std::wstring& folder, const std::wstring& temp) {
  SegmentSet set;
  FindSegments(source + L".000", AsFolder(folder), set, SystemFileSystem());
  SilentProgress view;
  switch (VerifySplit(set, source, temp, view, SystemFileSystem())) {
    case VerifyOutcome::ContentEqual:
      return kDone;  // the caller removes the restored file, untimed
    case VerifyOutcome::SegmentsMissing:
      std::fputs("segments missing\n", stderr);
      break;
    case VerifyOutcome::SizesDiffer:
      std::fputs("segment sizes differ\n", stderr);
      break;
    case VerifyOutcome::ContentDiffers:
      std::fputs("content differs\n", stderr);
      break;
  }
  return kDifferent;
}

std::int64_t Micros(const timeval& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_usec;
}

int Time(const std::string& log, std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  timespec start{};
  timespec end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("parcella_bench: fork");
    return kTrouble;
  }
  if (child == 0) {
    ::execvp(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("parcella_bench: wait4");
      return kTrouble;
    }
  }
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const std::int64_t wall =
      (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000;
  const std::int64_t cpu = Micros(usage.ru_utime) + Micros(usage.ru_stime);
  std::FILE* out = std::fopen(log.c_str(), "a");
  bool logged = out != nullptr;
  if (logged) {
    logged = std::fprintf(out, "%lld %lld %ld\n", static_cast<long long>(wall),
                          static_cast<long long>(cpu), usage.ru_maxrss) > 0;
    logged = std::fclose(out) == 0 && logged;
  }
  if (!logged) {
    std::perror(log.c_str());
    return kTrouble;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return kTrouble;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string_view command = args[0];
  auto path = [&](std::size_t i) { return FromUtf8(args[i]); };
  if (command == "split" && args.size() == 4) return Split(path(1), args[2], path(3), true);
  if (command == "split-unhashed" && args.size() == 4) return Split(path(1), args[2], path(3), false);
  if (command == "restore" && args.size() == 2) return Restore(path(1), true);
  if (command == "restore-unhashed" && args.size() == 2) return Restore(path(1), false);
  if (command == "merge" && args.size() >= 3) {
    SegmentSet set;
    for (std::size_t i = 2; i < args.size(); ++i) set.push_back(path(i));
    return Merge(path(1), set);
  }
  if (command == "compare" && args.size() == 3) {
    return CompareFiles(path(1), path(2), SystemFileSystem()) ? kDone : kDifferent;
  }
  if (command == "verify" && args.size() == 4) return Verify(path(1), path(2), path(3));
  if (command == "time" && args.size() >= 3) {
    return Time(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "parcella_bench: %s\n", ToUtf8(DescribeError(error)).c_str());
    return kTrouble;
  }
}
