#include "engine/work/file_digests.h"

#include <memory>

#include "engine/io/file_system.h"

namespace parcella {
namespace {

// Large reads keep the per-call overhead small next to the hashing itself.
constexpr std::size_t kReadBlock = 1048576;

}  // namespace

FileDigests::FileDigests(FileSystem& fs, unsigned workers) : fs_(fs), team_(workers) {}

std::size_t FileDigests::Add(std::wstring path) {
  const std::size_t number = team_.Locked([&] {
    results_.emplace_back();
    return results_.size() - 1;
  });
  team_.Post([this, number, path = std::move(path)] { Hash(number, path); });
  return number;
}

void FileDigests::Hash(std::size_t job, const std::wstring& path) {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadBlock);
  Result result{true, {}, nullptr};
  try {
    result.digest = HashFile(fs_, path, std::span(buffer.get(), kReadBlock), &team_.stop_flag());
  } catch (const HashStopped&) {
    return;  // the digests go away
  } catch (const IoError&) {
    result.error = std::current_exception();
  }
  team_.Locked([&] { results_[job] = result; });
}

// With the team's lock held.
std::optional<Sha256Digest> FileDigests::ResultOf(std::size_t job) {
  const Result& result = results_.at(job);
  if (!result.done) return std::nullopt;
  if (result.error) std::rethrow_exception(result.error);
  return result.digest;
}

std::optional<Sha256Digest> FileDigests::TryGet(std::size_t job) {
  return WaitFor(job, std::chrono::milliseconds(0));
}

Sha256Digest FileDigests::Get(std::size_t job) {
  std::optional<Sha256Digest> digest;
  while (!(digest = WaitFor(job, std::chrono::hours(1)))) {
  }
  return *digest;
}

std::optional<Sha256Digest> FileDigests::WaitFor(std::size_t job, std::chrono::milliseconds limit) {
  // Anything else a job raised stopped the team; the wait raises it.
  team_.WaitUntil([&] { return results_.at(job).done; }, limit);
  return team_.Locked([&] { return ResultOf(job); });
}

}  // namespace parcella
