// SHA-256 from the platform's own cryptography: OpenSSL's libcrypto on
// Linux; on Windows the processor's SHA instructions (sha256_instructions.h)
// where it has them, CNG where it does not.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/io/file_system.h"

namespace parcella {

using Sha256Digest = std::array<std::uint8_t, 32>;

// One running digest. Move-only; any number may run at once on different
// threads. A failure of the library itself raises std::runtime_error.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::span<const std::byte> data);
  // The digest of everything given so far. The object is spent afterwards.
  Sha256Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 64 lowercase hex digits.
std::string ToHex(const Sha256Digest& digest);
// 64 hex digits of either case; nothing for anything else.
std::optional<Sha256Digest> FromHex(std::string_view hex);

// Raised by HashFile when `stop` was set while it read.
class HashStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "hashing stopped"; }
};

// The digest of the whole file at `path` of `fs`, read front to back
// through `buffer`. The file is opened for reading only. Raises IoError
// when it cannot be opened or read, HashStopped when `stop` is set
// meanwhile (checked before every read; another thread may set it).
Sha256Digest HashFile(FileSystem& fs, const std::wstring& path, std::span<std::byte> buffer,
                      const std::atomic<bool>* stop = nullptr);

}  // namespace parcella
