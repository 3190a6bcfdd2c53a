// What the processor (and the build) offers the code that runs on vector
// instructions; checked once, at first use. False on processors other than
// x86.
#pragma once

namespace parcella {

bool HasSsse3() noexcept;
// AVX2, and an operating system that saves the 256-bit registers on a
// switch.
bool HasAvx2() noexcept;
// AVX-512 with byte and word operations (F, BW) on registers of every
// width (VL), and an operating system that saves the opmask registers and
// all 512 bits of the 32 vector registers on a switch.
bool HasAvx512() noexcept;
// The Galois field affine transforms (GFNI) in their VEX form on 256-bit
// registers: GFNI and AVX2 (HasAvx2).
bool HasGfni() noexcept;
// The SHA extensions with SSSE3 and SSE4.1; Sha256Fast needs them.
bool HasShaInstructions() noexcept;
// PCLMULQDQ and SSE4.1; Crc32Folded needs them.
bool HasCarrylessMultiply() noexcept;

}  // namespace parcella
