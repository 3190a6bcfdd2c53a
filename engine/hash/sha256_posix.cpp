/*
 * Computes a SHA-256 digest with OpenSSL's libcrypto behind the Sha256 class: the constructor
 * starts a context, Update feeds it, Finish reads the result, and a failing call raises
 * std::runtime_error.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "engine/hash/sha256.h"

namespace parcella {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  // EVP_MD_CTX_free takes null, so this also holds when the constructor throws because no context
  // could be allocated.
  ~State() { EVP_MD_CTX_free(context); }
};

namespace {

[[noreturn]] void Fail() { throw std::runtime_error("SHA-256 from libcrypto failed"); }

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    Fail();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::Update(std::span<const std::byte> data) {
  if (data.empty()) return;
  if (EVP_DigestUpdate(state_->context, data.data(), data.size()) != 1) Fail();
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
    Fail();
  }
  return digest;
}

}  // namespace parcella
