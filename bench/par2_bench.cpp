// The PAR2 recovery data on its own, for bench/par2.sh, which times it
// against par2cmdline:
//
//   parcella_par2_bench gf                     region multiply throughput of each code, and
//                                              of the checksums
//   parcella_par2_bench create SRC SEGSIZE DIR N [SLICES [THREADS]]
//        the PAR2 files of SRC's split into SEGSIZE segments, which lie in
//        DIR, with N segments' worth of recovery data, fed as the split's
//        workers feed it: THREADS threads (default 1) each read a few
//        segments at a time side by side in blocks of 64 KiB and hand them
//        to the writer together (Par2Writer::AddSegments). SLICES overrides
//        the slices per segment (for measuring the trade-off).
//        PARCELLA_PAR2_MEMORY (bytes) overrides the memory the recovery data
//        may take.
//   parcella_par2_bench repair DIR NAME        checks NAME's set in DIR and rebuilds every
//                                              damaged or missing segment in place, on
//                                              PARCELLA_PAR2_THREADS threads (default 1)
//
// Exit status: 0 done, 1 not repairable, 2 trouble.

#include <algorithm>
#include <atomic>
#include <exception>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/par2/gf16.h"
#include "engine/hash/crc32.h"
#include "engine/hash/md5.h"
#include "engine/par2/par2.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"

namespace {

using namespace parcella;

constexpr int kTrouble = 2;
constexpr std::size_t kSideBlock = 64 << 10;

std::wstring AsFolder(std::wstring folder) {
  if (!folder.empty() && !IsSeparator(folder.back())) folder += kSeparator;
  return folder;
}

int Usage() {
  std::fputs(
      "usage: parcella_par2_bench gf\n"
      "       parcella_par2_bench create SRC SEGSIZE DIR N [SLICES [THREADS]]\n"
      "       parcella_par2_bench repair DIR NAME\n",
      stderr);
  return kTrouble;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Gf() {
  const char* names[] = {"portable", "SSSE3", "AVX2", "AVX-512", "GFNI"};
  // One region in the cache, and a source multiplied into 16 regions of a
  // recovery slice's size in turn, as the writer does.
  for (const gf16::Code code : gf16::AvailableCodes()) {
    std::vector<std::byte> src(32 << 10, std::byte{7}), dst(src.size());
    const gf16::Multiplier m(0x1234);
    auto start = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    while (Seconds(start) < 0.5) {
      for (int i = 0; i < 1000; ++i) m.MultiplyAdd(dst, src, code);
      bytes += 1000 * src.size();
    }
    const double cached = static_cast<double>(bytes) / Seconds(start) / 1e9;
    std::vector<std::byte> slices(16 * 720896);
    start = std::chrono::steady_clock::now();
    bytes = 0;
    while (Seconds(start) < 0.5) {
      for (std::size_t at = 0; at < 720896; at += src.size()) {
        for (int r = 0; r < 16; ++r) {
          m.MultiplyAdd(
              std::span(slices).subspan(static_cast<std::size_t>(r) * 720896 + at, src.size()), src,
              code);
        }
        bytes += 16 * src.size();
      }
    }
    const double spread = static_cast<double>(bytes) / Seconds(start) / 1e9;
    std::printf("%-8s %6.2f GB/s in the cache, %6.2f GB/s into 16 slices of 704 KiB\n",
                names[static_cast<int>(code)], cached, spread);
    if (gf16::Prepares(code)) {
      // A 2 KiB piece made ready once and multiplied into 16 pieces, as
      // the writer's lanes do.
      const std::span<const std::byte> piece = std::span(src).first(2048);
      std::vector<std::byte> prepared(piece.size() * gf16::kPreparedPerByte);
      start = std::chrono::steady_clock::now();
      bytes = 0;
      while (Seconds(start) < 0.5) {
        for (int i = 0; i < 100; ++i) {
          gf16::Prepare(piece, prepared, code);
          for (std::size_t r = 0; r < 16; ++r) {
            m.MultiplyAddPrepared(std::span(dst).subspan(r * piece.size(), piece.size()), prepared, code);
          }
        }
        bytes += 100 * 16 * piece.size();
      }
      std::printf("%-8s %6.2f GB/s prepared, into 16 pieces of 2 KiB\n", names[static_cast<int>(code)],
                  static_cast<double>(bytes) / Seconds(start) / 1e9);
    }
  }
  // The checksums of a slice, for comparison: two MD5 digests at once and
  // the CRC-32, over the same 1 MiB again and again.
  std::vector<std::byte> data(1 << 20, std::byte{5});
  Md5 file, slice;
  auto start = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  while (Seconds(start) < 0.5) {
    Md5::UpdateBoth(file, slice, data);
    bytes += data.size();
  }
  std::printf("MD5 x2   %6.2f GB/s\n", static_cast<double>(bytes) / Seconds(start) / 1e9);
  // Two digests each of eight streams in vector lanes, as the split's
  // workers take eight segments side by side.
  const char* lane_names[] = {"scalar", "AVX2", "AVX-512"};
  for (const Md5::Lanes code : Md5::AvailableLanes()) {
    std::vector<Md5> lanes(16);
    std::vector<Md5*> digests;
    std::vector<const std::byte*> streams;
    std::vector<std::vector<std::byte>> blocks(8, std::vector<std::byte>(64 << 10, std::byte{9}));
    for (std::size_t i = 0; i < 16; ++i) {
      digests.push_back(&lanes[i]);
      streams.push_back(blocks[i % 8].data());
    }
    start = std::chrono::steady_clock::now();
    bytes = 0;
    while (Seconds(start) < 0.5) {
      Md5::UpdateLanes(digests, streams, 64 << 10, code);
      bytes += 8 * (64 << 10);
    }
    std::printf("MD5 x2 in lanes of 8 streams, %-7s %6.2f GB/s\n", lane_names[static_cast<int>(code)],
                static_cast<double>(bytes) / Seconds(start) / 1e9);
  }
  std::uint32_t crc = 0;
  start = std::chrono::steady_clock::now();
  bytes = 0;
  while (Seconds(start) < 0.5) {
    crc = Crc32(data, crc);
    bytes += data.size();
  }
  std::printf("CRC-32   %6.2f GB/s (%08x)\n", static_cast<double>(bytes) / Seconds(start) / 1e9,
              crc);
  return 0;
}

int Create(const std::vector<std::string>& args) {
  const std::wstring source = FromUtf8(args[1]);
  const auto segment = static_cast<std::int32_t>(std::stol(args[2]));
  const std::wstring folder = AsFolder(FromUtf8(args[3]));
  const auto recovery_segments = static_cast<std::int32_t>(std::stol(args[4]));
  const int threads = args.size() > 6 ? std::stoi(args[6]) : 1;
  FileSystem& fs = SystemFileSystem();
  File in = fs.Open(source, OpenMode::Read);
  Par2Layout layout = PlanPar2(in.Facts().size, segment, recovery_segments);
  if (args.size() > 5) {
    const std::int64_t slices = std::stoll(args[5]);
    const std::int64_t per_slice = (segment + slices - 1) / slices;
    layout.slice_size = std::max<std::int64_t>(kPar2MinSliceSize, (per_slice + 63) / 64 * 64);
    layout.recovery_slices =
        std::min(std::min(recovery_segments, layout.segment_count()) * layout.slices_per_segment(),
                 layout.input_slices());
  }
  std::size_t memory = kDefaultPar2Memory;
  if (const char* limit = std::getenv("PARCELLA_PAR2_MEMORY")) memory = std::stoull(limit);
  Par2Writer writer(FileNameOf(source), layout, ReadSegmentHeads(fs, source, layout), memory);
  in.Close();

  // Groups of segments as the split's workers take them: as many as the
  // digests have lanes for, no more than an even share.
  const auto count = static_cast<std::size_t>(layout.segment_count());
  const auto workers = static_cast<std::size_t>(std::max(threads, 1));
  const std::size_t group = std::clamp<std::size_t>((count + workers - 1) / workers, 1, Par2Writer::kLanes);
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> errors(workers);
  std::vector<std::thread> feeding;
  for (std::size_t t = 0; t < workers; ++t) {
    feeding.emplace_back([&, t] {
      try {
        std::vector<std::byte> buffer(Par2Writer::kLanes * kSideBlock);
        for (std::size_t first; (first = next.fetch_add(group)) < count;) {
          std::vector<File> files;
          for (std::size_t k = first; k < std::min(first + group, count); ++k) {
            files.push_back(fs.Open(folder + FileNameOf(source) + SegmentExtension(static_cast<std::int32_t>(k + 1)),
                                    OpenMode::Read));
          }
          for (std::int64_t offset = 0;; offset += static_cast<std::int64_t>(kSideBlock)) {
            std::vector<Par2Writer::Block> blocks;
            for (std::size_t i = 0; i < files.size(); ++i) {
              const auto into = std::span(buffer).subspan(i * kSideBlock, kSideBlock);
              const std::int32_t got = files[i].Read(into);
              if (got > 0) {
                blocks.push_back({static_cast<std::int32_t>(first + i), offset,
                                  into.first(static_cast<std::size_t>(got))});
              }
            }
            if (blocks.empty()) break;
            writer.AddSegments(blocks);
          }
        }
      } catch (...) {
        errors[t] = std::current_exception();
      }
    });
  }
  for (std::thread& thread : feeding) thread.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  const double fed = Seconds(start);
  writer.Write(fs, folder, 0, folder);
  std::printf("slice %lld bytes, %d recovery slices, %s; fed in %.2f s, written after %.2f s\n",
              static_cast<long long>(layout.slice_size), layout.recovery_slices,
              writer.single_pass() ? "one pass" : "in stripes", fed, Seconds(start));
  return 0;
}

int Repair(const std::wstring& folder, const std::wstring& name) {
  FileSystem& fs = SystemFileSystem();
  std::size_t memory = kDefaultPar2Memory;
  if (const char* limit = std::getenv("PARCELLA_PAR2_MEMORY")) memory = std::stoull(limit);
  unsigned threads = 1;
  if (const char* count = std::getenv("PARCELLA_PAR2_THREADS"))
    threads = static_cast<unsigned>(std::stoul(count));
  Par2Repair repair(fs, folder, name, folder, threads, memory);
  const auto start = std::chrono::steady_clock::now();
  SilentProgress silent;
  const Par2Verdict verdict = repair.Verify(silent);
  std::printf(
      "%d damaged or missing, %lld slices damaged, %lld recovery slices; checked in %.2f s\n",
      verdict.damaged_files(), static_cast<long long>(verdict.damaged_slices),
      static_cast<long long>(verdict.recovery_slices), Seconds(start));
  if (!verdict.repairable()) return 1;
  std::vector<std::size_t> damaged;
  for (std::size_t i = 0; i < verdict.files.size(); ++i) {
    if (verdict.files[i].state != Par2FileState::Intact) damaged.push_back(i);
  }
  std::vector<File> rebuilt = repair.Rebuild(damaged, folder, silent);
  for (std::size_t i = 0; i < damaged.size(); ++i)
    rebuilt[i].RenameTo(folder + verdict.files[damaged[i]].name, Replace::Plain);
  std::printf("rebuilt after %.2f s\n", Seconds(start));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && args[0] == "gf") return Gf();
    if (args.size() >= 5 && args.size() <= 7 && args[0] == "create") return Create(args);
    if (args.size() == 3 && args[0] == "repair")
      return Repair(AsFolder(FromUtf8(args[1])), FromUtf8(args[2]));
    return Usage();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "parcella_par2_bench: %s\n", ToUtf8(DescribeError(error)).c_str());
    return kTrouble;
  }
}
