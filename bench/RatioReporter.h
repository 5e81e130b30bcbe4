#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The console output of the benchmarks as usual (in colour only on a terminal), with each run's
// mean real time kept (the median of a repeated one), so that a benchmark can print its figures
// against a floor at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter();

    void ReportRuns(const std::vector<Run> &runs) override;

    // The mean real time of a run in milliseconds, by its name and arguments ("Refresh/0", or just
    // "Refresh" for one without arguments); none when it did not run.
    std::optional<double> milliseconds(const std::string &run) const;

    // "what   ratio" of two runs' times, and "what   time ms" of one; nothing for a run missing.
    void printRatio(const char *what, const std::string &run, const std::string &base) const;
    void printTime(const char *what, const std::string &run) const;

private:
    std::map<std::string, double> m_milliseconds;
    std::set<std::string> m_medians;
};
