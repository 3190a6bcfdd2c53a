/*
 * Asks the processor through CPUID which vector instructions may be used. Each answer is worked
 * out once in a function-local static, whose initialisation is thread-safe, and later calls only
 * read it. For AVX2, AVX-512 and GFNI the operating system must also save the wider registers,
 * which SavedState finds out. Builds for other processors answer false throughout.
 */
#include "engine/hash/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define PARCELLA_CPUID 1
#endif

namespace parcella {

#ifdef PARCELLA_CPUID

namespace {

// The register state the operating system saves on a switch (XCR0), or 0
// where it does not say.
unsigned SavedState() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  // This check has to come first: xgetbv raises an illegal-instruction fault unless the system has
  // switched on OSXSAVE.
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return 0;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

bool OsSavesAvxState() {
  return (SavedState() & 0x6) == 0x6;  // the XMM and YMM registers
}

// The mask 0xE6 is the 0x06 of the AVX check plus bits 5 to 7 (0xE0); a system that saves only the
// YMM registers yields 0x06 and fails.
bool OsSavesAvx512State() {
  // XMM, YMM, the opmask registers, the upper halves of ZMM0-15 and
  // ZMM16-31.
  return (SavedState() & 0xE6) == 0xE6;
}

}  // namespace

bool HasSsse3() noexcept {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0;
  }();
  return has;
}

bool HasAvx2() noexcept {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!OsSavesAvxState()) return false;
    // The call fails when the processor has no leaf 7, and the registers are then not looked at.
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
  }();
  return has;
}

bool HasAvx512() noexcept {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!OsSavesAvx512State()) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    constexpr unsigned kNeeded = bit_AVX2 | bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    return (b & kNeeded) == kNeeded;
  }();
  return has;
}

bool HasGfni() noexcept {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // HasAvx2 brings in the check of the operating system, which the GFNI bit alone says nothing
    // about.
    return HasAvx2() && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (c & bit_GFNI) != 0;
  }();
  return has;
}

bool HasShaInstructions() noexcept {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Kept now, because the query of leaf 7 overwrites `c`.
    const bool ssse3_sse41 = (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3_sse41 && (b & bit_SHA) != 0;
  }();
  return has;
}

bool HasCarrylessMultiply() noexcept {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
  }();
  return has;
}

#else

bool HasSsse3() noexcept {
  return false;
}
bool HasAvx2() noexcept {
  return false;
}
bool HasAvx512() noexcept {
  return false;
}
bool HasGfni() noexcept {
  return false;
}
bool HasShaInstructions() noexcept {
  return false;
}
bool HasCarrylessMultiply() noexcept {
  return false;
}

#endif

}  // namespace parcella
