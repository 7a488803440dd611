#pragma once

// The benchmarks' main, in the manner of BENCHMARK_MAIN(), with the Qt
// application object the measured code needs.

#include "core/services/services.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace vamlor::bench {

// Runs the benchmarks the command line names, with the program's services;
// the application object lives in the caller's main.
inline int runBenchmarks(int argc, char **argv)
{
    const auto services = ::vamlor::services::Services::forProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vamlor::bench

// A main with a QCoreApplication: events and timers, no widgets.
#define VAMLOR_BENCHMARK_MAIN()                                                                                        \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        return ::vamlor::bench::runBenchmarks(argc, argv);                                                             \
    }
