// What the processor (and the build) offers the code that runs on vector
// instructions; checked once, at first use. False on processors other than
// x86.
#pragma once

namespace parcella {

bool HasSsse3() noexcept;
// AVX2, and an operating system that saves the 256-bit registers on a
// switch.
bool HasAvx2() noexcept;
// The SHA extensions with SSSE3 and SSE4.1; Sha256Fast needs them.
bool HasShaInstructions() noexcept;
// PCLMULQDQ and SSE4.1; Crc32Folded needs them.
bool HasCarrylessMultiply() noexcept;

}  // namespace parcella
