#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/hash/sha256.h"
#include "engine/hash/cpu_features.h"
#include "engine/hash/sha256_instructions.h"

namespace parcella {

// The processor's SHA instructions where it has them, CNG otherwise: Wine's
// CNG computes the digest in plain C at a seventh of their speed, and
// Windows' own is no faster than they are.
struct Sha256::State {
  std::optional<Sha256Fast> fast;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

namespace {

[[noreturn]] void Fail() { throw std::runtime_error("SHA-256 from CNG failed"); }

bool Succeeded(NTSTATUS status) { return status >= 0; }

// One provider for the program's life; CNG lets any number of threads
// create hashes from it at once. It is never closed: the process's end
// takes it.
BCRYPT_ALG_HANDLE Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      handle = nullptr;
    }
    return handle;
  }();
  if (provider == nullptr) Fail();
  return provider;
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (HasShaInstructions()) {
    state_->fast.emplace();
    return;
  }
  // CNG keeps the hash object's memory itself when none is given.
  if (!Succeeded(::BCryptCreateHash(Provider(), &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    state_->hash = nullptr;
    Fail();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::Update(std::span<const std::byte> data) {
  if (state_->fast) {
    state_->fast->Update(data);
    return;
  }
  constexpr std::size_t kMaxPiece = std::numeric_limits<ULONG>::max();
  while (!data.empty()) {
    const std::size_t piece = std::min(data.size(), kMaxPiece);
    // BCryptHashData does not write to its input; the parameter only lacks
    // const.
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data()));
    if (!Succeeded(::BCryptHashData(state_->hash, bytes, static_cast<ULONG>(piece), 0))) Fail();
    data = data.subspan(piece);
  }
}

Sha256Digest Sha256::Finish() {
  if (state_->fast) return state_->fast->Finish();
  Sha256Digest digest{};
  if (!Succeeded(::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    Fail();
  }
  return digest;
}

}  // namespace parcella
