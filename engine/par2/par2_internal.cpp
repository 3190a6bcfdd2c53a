#include "engine/par2/par2_internal.h"

#include <algorithm>

namespace parcella::par2 {

std::size_t ReadAt(File& in, std::int64_t offset, std::byte* into, std::size_t size) {
  in.Seek(offset);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(size - done, kIoPiece);
    const std::int32_t got = in.Read(std::span(into + done, want));
    done += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < want) break;
  }
  return done;
}

ReadyPieces::ReadyPieces() : prepared_(gf16::Prepares() ? Buffer(kLanes * kPreparedChunk) : nullptr) {}

void ReadyPieces::Take(std::span<const std::span<const std::byte>> pieces) {
  count_ = std::min(pieces.size(), kLanes);
  for (std::size_t i = 0; i < count_; ++i) {
    pieces_[i] = pieces[i].first(std::min(pieces[i].size(), kLaneChunk));
    ready_[i] = prepared_ ? pieces_[i].size() / 64 * 64 : 0;
    if (ready_[i] > 0) gf16::Prepare(pieces_[i].first(ready_[i]), Made(i));
  }
}

}  // namespace parcella::par2
