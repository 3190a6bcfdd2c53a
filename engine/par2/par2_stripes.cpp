// The recovery slices written a stripe at a time: the stripe that was fed
// (all of each slice in a single pass), then each further stripe computed
// from the segments read back, the arithmetic shared out among a team of
// workers by recovery slices while Write's thread reads the next piece.
#include "engine/par2/par2_writer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_packets.h"
#include "engine/work/worker_team.h"

namespace parcella {
namespace {

using par2::kIoPiece;

// Pieces of a pass in flight at once: the workers work on the others while
// Write's thread reads one.
constexpr std::size_t kPassSlots = 4;

}  // namespace

// The workers of a striped pass. Every piece is added to each share of the
// recovery slices by a job of its own; Write's thread reads the pieces into
// a ring of buffers, and a buffer is read into again once every share has
// taken its piece.
class Par2Writer::StripePass {
 public:
  struct Piece {
    std::int64_t input_slice = 0;
    std::int64_t at = 0;  // where in the slice the piece begins
    std::size_t size = 0;
    std::int64_t stripe_begin = 0;
  };

  StripePass(Par2Writer& writer, std::vector<Par2Share> shares, std::function<void(std::int64_t)> progress)
      : writer_(writer), shares_(std::move(shares)), progress_(std::move(progress)), team_(static_cast<unsigned>(shares_.size())) {
    for (auto& buffer : buffers_) buffer = par2::Buffer(kIoPiece);
  }

  // A buffer of kIoPiece bytes for the next piece, once one is free.
  std::byte* Next() {
    const std::size_t slot = published_ % kPassSlots;
    WaitFor([&] { return sharing_[slot] == 0; });
    Pump();
    return buffers_[slot].get();
  }
  // The buffer Next gave holds `piece`.
  void Publish(const Piece& piece) {
    const std::size_t slot = published_++ % kPassSlots;
    team_.Locked([&] { sharing_[slot] = shares_.size(); });
    for (std::size_t s = 0; s < shares_.size(); ++s) {
      Run([this, slot, piece, s] {
        writer_.Accumulate(piece.input_slice, piece.at, std::span(buffers_[slot].get(), piece.size), shares_[s],
                           piece.stripe_begin);
        team_.Locked([&] {
          if (--sharing_[slot] == 0) done_ += static_cast<std::int64_t>(piece.size);
        });
      });
    }
  }
  // Runs `job` for every share once the pieces are added, and waits for it.
  void ForEachShare(const std::function<void(const Par2Share&)>& job) {
    Drain();
    for (const Par2Share& share : shares_) Run([&job, &share] { job(share); });
    Drain();
  }
  // Waits until every job is done.
  void Drain() {
    WaitFor([&] { return unfinished_ == 0; });
    Pump();
  }
  void Pump() {
    if (progress_) progress_(team_.Locked([&] { return done_; }));
  }

 private:
  void Run(std::function<void()> job) {
    team_.Locked([&] { ++unfinished_; });
    team_.Post([this, job = std::move(job)] {
      job();
      team_.Locked([&] { --unfinished_; });
    });
  }
  // Waits until `done` holds (read under the team's lock), pumping every
  // kPumpInterval; raises what a job raised.
  template <class Done>
  void WaitFor(const Done& done) {
    while (!team_.WaitUntil(done, kPumpInterval)) Pump();
  }

  Par2Writer& writer_;
  std::vector<Par2Share> shares_;
  std::function<void(std::int64_t)> progress_;
  std::array<std::unique_ptr<std::byte[]>, kPassSlots> buffers_;
  // Under the team's lock: the shares yet to take each buffer's piece, the
  // jobs posted and not done, and the bytes of the pieces every share took.
  std::array<std::size_t, kPassSlots> sharing_{};
  std::size_t unfinished_ = 0;
  std::int64_t done_ = 0;
  std::uint64_t published_ = 0;  // pieces handed to the workers
  WorkerTeam team_;              // last: its workers end before what they use goes
};

std::int64_t Par2Writer::StripeBytes(std::int64_t begin, std::int64_t end) const {
  std::int64_t total = 0;
  for (std::int32_t k = 0; k < layout_.segment_count(); ++k) {
    const std::int64_t length = layout_.segment_length(k);
    for (std::int32_t j = 0; j < layout_.slices_of(k); ++j) {
      const std::int64_t at = j * layout_.slice_size;
      total += std::max<std::int64_t>(0, std::min(at + end, length) - (at + begin));
    }
  }
  return total;
}

std::int64_t Par2Writer::pass_bytes() const {
  if (single_pass()) return 0;
  return StripeBytes(first_stripe_kept_ ? stripe_size_ : 0, layout_.slice_size);
}

void Par2Writer::ComputeStripe(FileSystem& fs, const Par2Pass& pass, StripePass& threads,
                               std::int64_t begin, std::int64_t end) {
  std::fill(recovery_stripes_.begin(), recovery_stripes_.end(), std::byte{0});
  for (std::int32_t k = 0; k < layout_.segment_count(); ++k) {
    const SegmentSums& segment = segments_[static_cast<std::size_t>(k)];
    File in = fs.Open(pass.segments[static_cast<std::size_t>(k)], OpenMode::Read);
    if (in.Facts().size != segment.length) throw Par2Error("a segment changed since it was written");
    for (std::int32_t j = 0; j < layout_.slices_of(k); ++j) {
      const std::int64_t start = j * layout_.slice_size + begin;
      const std::int64_t stop = std::min(j * layout_.slice_size + end, segment.length);
      for (std::int64_t at = start; at < stop; at += static_cast<std::int64_t>(kIoPiece)) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kIoPiece), stop - at));
        std::byte* buffer = threads.Next();
        if (par2::ReadAt(in, at, buffer, want) != want) throw Par2Error("a segment changed since it was written");
        threads.Publish({first_slice_[static_cast<std::size_t>(k)] + j, at - j * layout_.slice_size, want, begin});
      }
    }
    in.Close();
  }
  threads.Drain();
}

void Par2Writer::WriteRecoverySlices(FileSystem& fs, std::vector<Volume>& volumes,
                                     const par2::SetDescription& set, const Par2Pass& pass) {
  const std::int32_t count = layout_.recovery_slices;
  const auto slice = static_cast<std::size_t>(layout_.slice_size);
  // Each recovery slice's volume, and where its packet begins there.
  std::vector<std::size_t> volume_of;
  for (std::size_t v = 0; v < volumes.size(); ++v) volume_of.resize(volume_of.size() + static_cast<std::size_t>(volumes[v].planned.count), v);
  if (volume_of.size() != static_cast<std::size_t>(count)) throw std::invalid_argument("volumes that do not hold every recovery slice");
  const auto packet_at = [&](std::int32_t r, std::size_t v) {
    const std::int32_t in_volume = r - volumes[v].planned.first;
    return static_cast<std::int64_t>(set.packets.size() + static_cast<std::size_t>(in_volume) * (par2::kRecoveryLead + slice));
  };
  std::vector<Md5> md5;  // of each packet so far
  for (std::int32_t r = 0; r < count; ++r) {
    md5.push_back(par2::RecoverySliceMd5Start(set.set_id, static_cast<std::uint32_t>(r)));
  }
  const auto lead_of = [&](std::int32_t r) {
    return par2::RecoverySliceLead(set.set_id, layout_.slice_size, md5[static_cast<std::size_t>(r)].Finish(),
                                   static_cast<std::uint32_t>(r));
  };
  std::optional<StripePass> threads;
  if (!single_pass()) threads.emplace(*this, Shares(std::max(pass.threads, 1u)), pass.progress);
  for (std::int64_t begin = 0; begin < layout_.slice_size; begin += stripe_size_) {
    const std::int64_t end = std::min(begin + stripe_size_, layout_.slice_size);
    // The first stripe is the one fed; once later stripes took its
    // place (a Write that failed), it comes from the disk too.
    if (begin > 0 || !first_stripe_kept_) {
      first_stripe_kept_ = false;
      ComputeStripe(fs, pass, *threads, begin, end);
    }
    const auto stripe_of = [&](std::int32_t r) {
      return std::span<const std::byte>(
          recovery_stripes_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stripe_size_),
          static_cast<std::size_t>(end - begin));
    };
    // The packets' checksums: in a pass as much work as the arithmetic
    // for one segment's worth, so each share's worker takes its own slices.
    const auto digest = [&](const Par2Share& share) {
      std::int32_t r = share.first;
      for (; r + 1 < share.end; r += 2) {
        Md5::UpdateTwo(md5[static_cast<std::size_t>(r)], stripe_of(r), md5[static_cast<std::size_t>(r + 1)],
                       stripe_of(r + 1));
      }
      if (r < share.end) md5[static_cast<std::size_t>(r)].Update(stripe_of(r));
    };
    if (threads) {
      threads->ForEachShare(digest);
    } else {
      digest(all());
    }
    for (std::int32_t r = 0; r < count; ++r) {
      const std::size_t v = volume_of[static_cast<std::size_t>(r)];
      InVolume(volumes[v], [&] {
        File& volume = *volumes[v].file;
        if (single_pass()) {
          volume.Write(par2::AsBytes(lead_of(r)));
        } else {
          volume.Seek(packet_at(r, v) + static_cast<std::int64_t>(par2::kRecoveryLead) + begin);
        }
        volume.Write(stripe_of(r));
      });
      if (threads) threads->Pump();
    }
  }
  if (!single_pass()) {
    // Each packet's checksum is known once its last stripe is.
    for (std::int32_t r = 0; r < count; ++r) {
      const std::size_t v = volume_of[static_cast<std::size_t>(r)];
      InVolume(volumes[v], [&] {
        volumes[v].file->Seek(packet_at(r, v));
        volumes[v].file->Write(par2::AsBytes(lead_of(r)));
      });
    }
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      InVolume(volumes[v], [&] { volumes[v].file->Seek(packet_at(volumes[v].planned.first + volumes[v].planned.count, v)); });
    }
  }
}

}  // namespace parcella
