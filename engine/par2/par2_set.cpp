#include "engine/par2/par2_set.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/io/path.h"
#include "engine/io/text.h"
#include "engine/par2/gf16.h"

namespace parcella::par2 {
namespace {

using Set = Par2Repair::Set;

bool IsPlainName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](wchar_t c) { return c == L'\0' || c == L'/' || IsSeparator(c); });
}

// The packets of one set ID that describe its files.
struct SetPackets {
  const FoundPackets::Small* main = nullptr;
  std::map<Md5Digest, const FoundPackets::Small*> descriptions, slice_checks;  // by file ID
};

// The packets found, by set ID, so that trying one set does not go
// through the packets of every other.
using PacketsBySet = std::map<Md5Digest, std::vector<const FoundPackets::Small*>>;

PacketsBySet BySet(const FoundPackets& found) {
  PacketsBySet by_set;
  for (const FoundPackets::Small& p : found.small) by_set[p.set_id].push_back(&p);
  return by_set;
}

SetPackets PacketsOf(const PacketsBySet& by_set, const Md5Digest& set_id) {
  SetPackets set;
  const auto of_set = by_set.find(set_id);
  if (of_set == by_set.end()) return set;
  for (const FoundPackets::Small* p : of_set->second) {
    if (p->type == kMainType && !set.main) set.main = p;
    if (p->type == kFileDescType && p->body.size() >= 56) set.descriptions.emplace(LoadDigest(p->body, 0), p);
    if (p->type == kIfscType && p->body.size() >= 16) set.slice_checks.emplace(LoadDigest(p->body, 0), p);
  }
  return set;
}

// The file `id` as its description says, numbered from `first_slice`;
// nothing when it has no sane description.
std::optional<Set::Input> InputOf(const SetPackets& packets, const Md5Digest& id, std::int64_t slice_size,
                                  std::int64_t first_slice) {
  Set::Input input;
  input.id = id;
  const auto description = packets.descriptions.find(id);
  if (description == packets.descriptions.end()) return std::nullopt;
  const std::string& body = description->second->body;
  input.md5 = LoadDigest(body, 16);
  input.length = static_cast<std::int64_t>(LoadLe(body, 48, 8));
  std::string name = body.substr(56);
  name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
  input.name = FromNativeName(name);
  // Longer files cannot be cut into the slices PAR2 allows anyway.
  if (!IsPlainName(input.name) || input.length < 0 || input.length > kMaxSliceSize * gf16::kMaxInputSlices) {
    return std::nullopt;
  }
  input.slices = static_cast<std::int32_t>(std::min<std::int64_t>(
      (input.length + slice_size - 1) / slice_size, gf16::kMaxInputSlices + 1));
  input.first_slice = static_cast<std::int32_t>(std::min<std::int64_t>(first_slice, gf16::kMaxInputSlices + 1));
  const auto checks = packets.slice_checks.find(id);
  if (checks != packets.slice_checks.end() &&
      checks->second->body.size() == 16 + 20 * static_cast<std::size_t>(input.slices)) {
    const std::string& body_of_checks = checks->second->body;
    for (std::int32_t j = 0; j < input.slices; ++j) {
      const std::size_t at = 16 + 20 * static_cast<std::size_t>(j);
      input.slice_checks.emplace_back(LoadDigest(body_of_checks, at),
                                      static_cast<std::uint32_t>(LoadLe(body_of_checks, at + 16, 4)));
    }
  }
  return input;
}

// The set `set_id` without its recovery slices; nothing when a vital part
// is missing or its numbers cannot belong to an honest set: a slice larger
// than kMaxSliceSize or than the largest file (rounded up to 64 bytes, and
// at least kPar2MinSliceSize, as this program cuts tiny sets), more than
// 32768 input slices. Those numbers decide what
// the verification pads and the rebuild computes, so they are judged
// before anything is read for them.
std::unique_ptr<Set> DescribedSet(const PacketsBySet& by_set, const Md5Digest& set_id) {
  const SetPackets packets = PacketsOf(by_set, set_id);
  if (!packets.main || packets.main->body.size() < 12) return nullptr;
  const std::string& main = packets.main->body;
  auto set = std::make_unique<Set>();
  set->id = set_id;
  set->slice_size = static_cast<std::int64_t>(std::min<std::uint64_t>(LoadLe(main, 0, 8), kMaxSliceSize + 4));
  const std::uint64_t count = LoadLe(main, 8, 4);
  if (set->slice_size <= 0 || set->slice_size % 4 != 0 || set->slice_size > kMaxSliceSize || count == 0 ||
      count > gf16::kMaxInputSlices || main.size() < 12 + 16 * count) {
    return nullptr;
  }
  std::int64_t slices = 0;
  std::int64_t longest = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::optional<Set::Input> input = InputOf(packets, LoadDigest(main, 12 + 16 * i), set->slice_size, slices);
    if (!input) return nullptr;
    slices += input->slices;
    longest = std::max(longest, input->length);
    if (slices > static_cast<std::int64_t>(gf16::kMaxInputSlices)) return nullptr;
    set->inputs.push_back(std::move(*input));
  }
  if (set->slice_size > std::max(kPar2MinSliceSize, (longest + 63) / 64 * 64)) return nullptr;
  return set;
}

// The set's intact recovery slices, each exponent once, by exponent.
void AddRecoverySlices(const FoundPackets& found, Set& set) {
  std::vector<const FoundPackets::Slice*> slices;
  for (const FoundPackets::Slice& s : found.slices) {
    if (s.set_id == set.id && s.data_size == set.slice_size && s.exponent < gf16::kOrder) slices.push_back(&s);
  }
  // The first found of each exponent, as the files were read.
  std::stable_sort(slices.begin(), slices.end(),
                   [](const FoundPackets::Slice* a, const FoundPackets::Slice* b) { return a->exponent < b->exponent; });
  for (const FoundPackets::Slice* s : slices) {
    if (!set.recovery.empty() && set.recovery.back().exponent == s->exponent) continue;
    set.recovery.push_back({found.files[s->file], s->data_at, s->exponent});
  }
}

}  // namespace

std::unique_ptr<Par2Repair::Set> AssembleSet(const FoundPackets& found) {
  const PacketsBySet by_set = BySet(found);
  for (const Md5Digest& set_id : found.main_set_ids) {
    std::unique_ptr<Set> set = DescribedSet(by_set, set_id);
    if (!set) continue;
    AddRecoverySlices(found, *set);
    return set;
  }
  return nullptr;
}

}  // namespace parcella::par2
