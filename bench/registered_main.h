// The main of a benchmark program whose benchmarks are registered at run time (one per
// data set) instead of with BENCHMARK().
#pragma once

#include <benchmark/benchmark.h>

inline int runRegistered(int argc, char** argv, void (*registerAll)()) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
