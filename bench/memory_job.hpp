// Whole jobs through the interpreter for the page benchmarks: the real call table with the host's
// side replaced, job bytes from memory and every page's bands assembled into one plane in memory
// as the hand-over copies them (no file is written).
#pragma once
#include <benchmark/benchmark.h>

#include <string>

#include "base/kcall.hpp"
#include "base/types.hpp"

namespace benchjob {

// Pages checked in since the count was last reset.
extern int g_pages;

// Points the interpreter at the build's font ROM.
void UseBuildFontRom();

// The call table that feeds a job from memory and renders its pages into memory.
const KcGroup* MemoryJobTable();

// Runs one job on `table` with the default font of panel number `typeface` at `quarterPoints`
// (66 lines a form, 10 pitch); standard error goes to /dev/null.
void RunMemoryJob(const KcGroup* table, const std::string& job, U8 typeface, U16 quarterPoints);

// A benchmark's figures count only when every job printed its pages: otherwise (a job that ran
// out of memory, say) the run is marked as failed and its figures are not reported.
void CheckPagesPrinted(benchmark::State& state, int pagesPerJob);

}  // namespace benchjob
