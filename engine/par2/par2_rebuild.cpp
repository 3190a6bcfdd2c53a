// Par2Repair's rebuild: every damaged slice of the set is an unknown of one
// system of equations, as many as there are recovery slices at hand. The
// inverse of its matrix gives each unknown of the files to rebuild as a sum
// of the recovery slices and the intact input slices times coefficients;
// the sums are taken a stripe of every slice at a time, as much as the
// memory holds, on a team of workers.
#include "engine/par2/par2_repair.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/io/run_output.h"
#include "engine/par2/gf16.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_matrix.h"
#include "engine/par2/par2_set.h"
#include "engine/work/worker_team.h"

namespace parcella {
namespace {

using par2::kIoPiece;
using par2::kLaneChunk;
using par2::kLanes;
using Set = Par2Repair::Set;

// A rebuild reads this much of each of kLanes slices at a time.
constexpr std::size_t kRebuildPiece = 256 << 10;

bool HasDamagedSlice(const Set::Input& input) {
  return std::find(input.intact.begin(), input.intact.end(), false) != input.intact.end();
}

// The system of equations, solved for the unknowns of the targets.
struct Solution {
  struct Unknown {
    std::size_t input;
    std::int32_t slice;
  };
  std::vector<Unknown> unknowns;  // every damaged slice of the set
  // Row u: unknown u as the sum of the recovery slices times these.
  std::vector<gf16::Word> inverse;
  // The unknowns of the targets, each with the target it belongs to.
  struct Row {
    std::size_t unknown;
    std::size_t target;
  };
  std::vector<Row> rows;
};

// The matrix of the unknowns in the equations of the first recovery slices
// at hand, one per unknown, inverted; raises Par2Unrepairable when it
// cannot be, or would take more than kMaxPar2SystemMemory, which is judged
// before any of it is made.
Solution Solve(const Set& set, const std::vector<std::size_t>& targets, ProgressView& view) {
  Solution solution;
  std::size_t n = 0;
  for (const Set::Input& input : set.inputs) n += static_cast<std::size_t>(std::count(input.intact.begin(), input.intact.end(), false));
  if (n > set.recovery.size()) throw Par2Unrepairable("too few recovery slices for this damage");
  // The matrix and its inverse side by side while it is solved.
  if (n > 0 && n > kMaxPar2SystemMemory / (2 * sizeof(gf16::Word)) / n) {
    throw Par2Unrepairable("the system of equations of this damage is too large");
  }
  solution.unknowns.reserve(n);
  for (std::size_t i = 0; i < set.inputs.size(); ++i) {
    for (std::int32_t j = 0; j < set.inputs[i].slices; ++j) {
      if (!set.inputs[i].intact[static_cast<std::size_t>(j)]) solution.unknowns.push_back({i, j});
    }
  }
  std::vector<gf16::Word>& matrix = solution.inverse;
  matrix.resize(n * n);
  for (std::size_t u = 0; u < n; ++u) {
    const Solution::Unknown& unknown = solution.unknowns[u];
    const gf16::Word constant =
        gf16::InputConstant(static_cast<std::uint32_t>(set.inputs[unknown.input].first_slice + unknown.slice));
    for (std::size_t e = 0; e < n; ++e) matrix[e * n + u] = gf16::Power(constant, set.recovery[e].exponent);
    if (u % 256 == 255) PumpOrCancel(view);
  }
  if (!par2::Invert(matrix, n, [&view] { PumpOrCancel(view); })) {
    throw Par2Unrepairable("the recovery slices at hand do not solve this damage");
  }
  for (std::size_t u = 0; u < n; ++u) {
    const auto t = std::find(targets.begin(), targets.end(), solution.unknowns[u].input);
    if (t != targets.end()) solution.rows.push_back({u, static_cast<std::size_t>(t - targets.begin())});
  }
  return solution;
}

// What goes into the rows: each recovery slice and each intact input
// slice, times a factor for each row.
struct Source {
  std::wstring path;
  std::int64_t data_at = 0;  // where the slice's first byte lies in its file
  std::int64_t length = 0;   // of its bytes (a file's last slice may be short)
  std::size_t equation = 0;  // its recovery slice, or the count of unknowns for an input slice
  gf16::Word constant = 0;   // an input slice's
};

// The targets' files a stripe at a time: the rows summed from the sources,
// then written with the intact slices copied.
class StripeRebuild {
 public:
  StripeRebuild(FileSystem& fs, const std::wstring& segment_folder, const Set& set,
                const std::vector<std::size_t>& targets, const Solution& solution, unsigned threads,
                std::size_t memory, ProgressView& view)
      : fs_(fs), segment_folder_(segment_folder), set_(set), targets_(targets), solution_(solution),
        n_(solution.unknowns.size()), view_(view), threads_(std::max(threads, 1u)) {
    if (threads_ > 1) helpers_.emplace(threads_ - 1);
    const std::int64_t slice = set.slice_size;
    const std::size_t rows = solution.rows.size();
    stripe_size_ = rows == 0 ? slice
                             : std::clamp<std::int64_t>(static_cast<std::int64_t>(memory / rows / 64 * 64), 64,
                                                        (slice + 63) / 64 * 64);
    row_stripes_.resize(rows * static_cast<std::size_t>(stripe_size_));
    if (rows > 0) {
      sources_ = SourcesOf();
      factors_.resize(kLanes * rows);
    }
  }

  std::int64_t stripe_size() const { return stripe_size_; }

  // The rows' bytes [begin, end) of their slices.
  void SumRows(std::int64_t begin, std::int64_t end) {
    std::fill(row_stripes_.begin(), row_stripes_.end(), std::byte{0});
    if (sources_.empty()) return;
    // Only while the rows are summed: the copies of the intact slices that
    // follow take a buffer of their own.
    const auto pieces = par2::Buffer(kLanes * kRebuildPiece);
    for (std::size_t first = 0; first < sources_.size(); first += kLanes) {
      const std::span<const Source> group(sources_.data() + first, std::min(kLanes, sources_.size() - first));
      std::vector<File> open;
      for (std::size_t i = 0; i < group.size(); ++i) open.push_back(fs_.Open(group[i].path, OpenMode::Read));
      FactorsOf(group);
      for (std::int64_t at = begin; at < end; at += static_cast<std::int64_t>(kRebuildPiece)) {
        PumpOrCancel(view_);
        AddPieces(group, open, pieces.get(), begin, end, at);
      }
      for (File& file : open) file.Close();
    }
  }

  // Target t's bytes [begin, end) of each slice: rebuilt, or copied.
  void WriteStripe(std::size_t t, File& out, std::int64_t begin, std::int64_t end) {
    const Set::Input& input = set_.inputs[targets_[t]];
    const std::int64_t slice = set_.slice_size;
    std::optional<File> original;
    if (input.present) original.emplace(fs_.Open(segment_folder_ + input.name, OpenMode::Read));
    for (std::int32_t j = 0; j < input.slices; ++j) {
      const std::int64_t stop = std::min(end, input.length - j * slice);
      if (stop <= begin) continue;
      out.Seek(j * slice + begin);
      if (!input.intact[static_cast<std::size_t>(j)]) {
        out.Write(std::span(RowOf(targets_[t], j), static_cast<std::size_t>(stop - begin)));
        continue;
      }
      for (std::int64_t at = begin; at < stop; at += static_cast<std::int64_t>(kIoPiece)) {
        PumpOrCancel(view_);
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kIoPiece), stop - at));
        if (par2::ReadAt(*original, j * slice + at, Copying(), want) != want) {
          throw Par2Unrepairable("a segment changed since it was checked");
        }
        out.Seek(j * slice + at);
        out.Write(std::span(Copying(), want));
      }
    }
    if (original) original->Close();
  }

 private:
  std::vector<Source> SourcesOf() const {
    const std::int64_t slice = set_.slice_size;
    std::vector<Source> sources;
    for (std::size_t e = 0; e < n_; ++e) sources.push_back({set_.recovery[e].path, set_.recovery[e].data_at, slice, e, 0});
    for (const Set::Input& input : set_.inputs) {
      if (!input.present) continue;
      for (std::int32_t j = 0; j < input.slices; ++j) {
        if (!input.intact[static_cast<std::size_t>(j)]) continue;
        sources.push_back({segment_folder_ + input.name, j * slice, std::min(slice, input.length - j * slice), n_,
                           gf16::InputConstant(static_cast<std::uint32_t>(input.first_slice + j))});
      }
    }
    return sources;
  }

  // The factors of the group's sources in every row r: for a recovery
  // slice e the inverse's entry, for an intact input slice i the sum over
  // the recovery slices e of inverse[u][e] * constant_i ^ exponent_e (the
  // powers taken once for all rows).
  void FactorsOf(std::span<const Source> group) {
    const std::size_t rows = solution_.rows.size();
    std::vector<gf16::Word> powers(n_);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Source& source = group[i];
      if (source.equation < n_) {
        for (std::size_t r = 0; r < rows; ++r) {
          factors_[i * rows + r] = gf16::Multiplier(solution_.inverse[solution_.rows[r].unknown * n_ + source.equation]);
        }
        continue;
      }
      for (std::size_t e = 0; e < n_; ++e) powers[e] = gf16::Power(source.constant, set_.recovery[e].exponent);
      for (std::size_t r = 0; r < rows; ++r) {
        const gf16::Word* inverse = solution_.inverse.data() + solution_.rows[r].unknown * n_;
        gf16::Word sum = 0;
        for (std::size_t e = 0; e < n_; ++e) sum ^= gf16::Multiply(inverse[e], powers[e]);
        factors_[i * rows + r] = gf16::Multiplier(sum);
        if (r % 1024 == 1023) PumpOrCancel(view_);
      }
    }
  }

  // The group's pieces at `at` of their slices, read into `pieces`
  // (kRebuildPiece for each), into every row; the workers
  // take different parts of the pieces into every row, so that no two
  // write the same bytes.
  void AddPieces(std::span<const Source> group, std::vector<File>& open, std::byte* pieces, std::int64_t begin,
                 std::int64_t end, std::int64_t at) {
    std::array<std::size_t, kLanes> size{};
    std::size_t longest = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(
          std::min(end, group[i].length) - at, 0, static_cast<std::int64_t>(kRebuildPiece)));
      if (want > 0 && par2::ReadAt(open[i], group[i].data_at + at, pieces + i * kRebuildPiece, want) != want) {
        throw Par2Unrepairable(group[i].equation < n_ ? "a recovery file changed since it was checked"
                                                      : "a segment changed since it was checked");
      }
      size[i] = want;
      longest = std::max(longest, want);
    }
    const std::size_t rows = solution_.rows.size();
    InParts((longest + kLaneChunk - 1) / kLaneChunk, [&](std::size_t from, std::size_t to) {
      par2::ReadyPieces ready;
      for (std::size_t part = from; part < to; ++part) {
        const std::size_t c = part * kLaneChunk;
        std::array<std::span<const std::byte>, kLanes> parts{};
        for (std::size_t i = 0; i < group.size(); ++i) {
          if (size[i] > c) parts[i] = std::span(pieces + i * kRebuildPiece + c, std::min(kLaneChunk, size[i] - c));
        }
        ready.Take(std::span(parts).first(group.size()));
        for (std::size_t r = 0; r < rows; ++r) {
          ready.AddTo(RowStripe(r) + static_cast<std::size_t>(at - begin) + c,
                      [&](std::size_t i) -> const gf16::Multiplier& { return factors_[i * rows + r]; });
        }
      }
    });
  }

  // Runs body(begin, end) over [0, count) in even ranges, one for each of
  // the threads: the first on this thread, whose cache still holds the
  // pieces it has just read, the others on the helpers.
  template <class Body>
  void InParts(std::size_t count, const Body& body) {
    const std::size_t parts = std::min<std::size_t>(threads_, count);
    if (parts <= 1) {
      body(std::size_t{0}, count);
      return;
    }
    for (std::size_t part = 1; part < parts; ++part) {
      helpers_->Post([&body, begin = count * part / parts, end = count * (part + 1) / parts] { body(begin, end); });
    }
    try {
      body(std::size_t{0}, count / parts);
    } catch (...) {
      // The helpers' ranges use this frame: they end first. This error
      // is the one raised.
      helpers_->Stop();
      try {
        helpers_->Wait();
      } catch (...) {
      }
      throw;
    }
    helpers_->Wait();
  }

  std::byte* RowStripe(std::size_t r) { return row_stripes_.data() + r * static_cast<std::size_t>(stripe_size_); }
  // The row of input slice j of the input `input`.
  std::byte* RowOf(std::size_t input, std::int32_t j) {
    const auto& rows = solution_.rows;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Solution::Row& r) {
      return solution_.unknowns[r.unknown].input == input && solution_.unknowns[r.unknown].slice == j;
    });
    return RowStripe(static_cast<std::size_t>(row - rows.begin()));
  }
  std::byte* Copying() {
    if (!copy_buffer_) copy_buffer_ = par2::Buffer(kIoPiece);
    return copy_buffer_.get();
  }

  FileSystem& fs_;
  const std::wstring& segment_folder_;
  const Set& set_;
  const std::vector<std::size_t>& targets_;
  const Solution& solution_;
  std::size_t n_;  // unknowns
  ProgressView& view_;
  std::int64_t stripe_size_ = 0;
  std::vector<std::byte> row_stripes_;  // a stripe of each row
  std::vector<Source> sources_;
  std::vector<gf16::Multiplier> factors_;  // by source of the group, then row
  std::unique_ptr<std::byte[]> copy_buffer_;
  unsigned threads_;
  std::optional<WorkerTeam> helpers_;  // last: its workers end before what they use goes
};

// Only a file that gives its MD5 read back from the disk is handed over.
void CheckAgainstMd5(FileSystem& fs, File& out, const Set::Input& input, ProgressView& view) {
  out.Flush();
  File back = fs.Open(out.path(), OpenMode::Read);
  const auto buffer = par2::Buffer(kIoPiece);
  Md5 md5;
  std::int64_t total = 0;
  for (;;) {
    PumpOrCancel(view);
    const std::int32_t got = back.Read(std::span(buffer.get(), kIoPiece));
    md5.Update(std::span(buffer.get(), static_cast<std::size_t>(got)));
    total += got;
    if (static_cast<std::size_t>(got) < kIoPiece) break;
  }
  back.Close();
  if (total != input.length || md5.Finish() != input.md5) throw Par2Mismatch(input.name);
}

}  // namespace

std::vector<File> Par2Repair::Rebuild(std::span<const std::size_t> files, const std::wstring& folder,
                                      ProgressView& view) {
  if (!set_) throw Par2Unrepairable("the set cannot be repaired");
  const Set& set = *set_;
  std::vector<std::size_t> targets;  // into set.inputs
  for (const std::size_t f : files) targets.push_back(set.by_name.at(f));
  // A file whose slices are all intact (one that is only too long) is
  // copied; any other needs the whole set to be repairable.
  const bool solve = std::any_of(targets.begin(), targets.end(),
                                 [&](std::size_t t) { return HasDamagedSlice(set.inputs[t]); });
  if (solve && !verdict_.repairable()) throw Par2Unrepairable("the set cannot be repaired");
  const Solution solution = solve ? Solve(set, targets, view) : Solution();
  StripeRebuild rebuild(fs_, segment_folder_, set, targets, solution, threads_, memory_, view);

  // Named for the set, like the merge's own temporary file, so that the
  // next run for it removes what a killed run left (RemoveLeftovers); an
  // error about one names the file it becomes.
  const auto as_target = [&](std::size_t t, auto&& step) {
    return par2::UnderFinalName(folder, name_, TemporaryKind::Rebuilt, folder + set.inputs[targets[t]].name, step);
  };
  // Declared before the files, so that they are closed before it deletes.
  RunOutput output(fs_);
  std::vector<File> outputs;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    outputs.push_back(as_target(t, [&] {
      File out = CreateTemporary(fs_, folder, name_, TemporaryKind::Rebuilt);
      output.Add(out);
      return out;
    }));
  }
  for (std::int64_t begin = 0; begin < set.slice_size; begin += rebuild.stripe_size()) {
    const std::int64_t end = std::min(begin + rebuild.stripe_size(), set.slice_size);
    rebuild.SumRows(begin, end);
    for (std::size_t t = 0; t < targets.size(); ++t) {
      as_target(t, [&] { rebuild.WriteStripe(t, outputs[t], begin, end); });
    }
  }
  for (std::size_t t = 0; t < targets.size(); ++t) {
    as_target(t, [&] { CheckAgainstMd5(fs_, outputs[t], set.inputs[targets[t]], view); });
  }
  output.Keep();
  return outputs;
}

}  // namespace parcella
