// Recovery data for a segment set in the PAR2 format (Parity Volume Set
// Specification 2.0), so that any PAR2 tool, and this program, can check
// the segments and rebuild damaged or lost ones.
//
// A split writes beside the segments of NAME the index NAME.par2 (the
// description of the set: every segment's length, MD5 and the MD5 and
// CRC-32 of each of its slices) and volumes NAME.volF+C.par2 with the C
// recovery slices of exponents F ... F + C - 1 plus a copy of the
// description, each file at most a segment's size. The input files of the
// PAR2 set are the segments themselves, NAME.001 ..., named without their folder.
//
// The library, one header per role:
// - par2_layout.h: how a set is cut into slices;
// - par2_volumes.h: how its recovery slices go into files, and their names;
// - par2_writer.h: writing the recovery data as the split feeds the bytes
//   (Par2Writer);
// - par2_repair.h: checking a set against its PAR2 files and rebuilding
//   what is damaged or missing (Par2Repair).
// The arithmetic is gf16.h's. Every file access goes through a FileSystem.
#pragma once

#include "engine/par2/par2_layout.h"
#include "engine/par2/par2_volumes.h"
#include "engine/par2/par2_repair.h"
#include "engine/par2/par2_writer.h"
