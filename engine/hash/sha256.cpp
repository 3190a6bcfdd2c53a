/*
 * Turns digests into hex text and back, and hashes a file piece by piece through one running
 * Sha256. Parsing accepts either case, so upper-case text comes back from ToHex in lower case. The
 * caller's buffer sets how much of a file each read asks for.
 */
#include "engine/hash/sha256.h"

namespace parcella {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ToHex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::optional<Sha256Digest> FromHex(std::string_view hex) {
  Sha256Digest digest{};
  if (hex.size() != 2 * digest.size()) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // High digit first: "a7" gives 10 << 4 | 7 = 0xA7.
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

Sha256Digest HashFile(FileSystem& fs, const std::wstring& path, std::span<std::byte> buffer,
                      const std::atomic<bool>* stop) {
  File in = fs.Open(path, OpenMode::Read);
  Sha256 hash;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw HashStopped();
    const std::int32_t got = in.Read(buffer);
    hash.Update(buffer.first(static_cast<std::size_t>(got)));
    // A short read ends the file, so `buffer` must not be empty; a file that exactly fills it
    // takes one more read, of 0 bytes.
    if (static_cast<std::size_t>(got) < buffer.size()) break;
  }
  in.Close();
  return hash.Finish();
}

}  // namespace parcella
