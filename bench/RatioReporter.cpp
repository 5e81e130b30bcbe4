#include "RatioReporter.h"

#include <cstdio>
#include <unistd.h>

RatioReporter::RatioReporter()
    : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_None)
{ }

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // A repeated benchmark counts by its median.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (!median && (run.run_type != Run::RT_Iteration || run.iterations <= 0))
            continue;
        const std::string name
            = run.run_name.function_name + (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
        if (!median && m_medians.count(name))
            continue;
        if (median)
            m_medians.insert(name);
        m_milliseconds[name] = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
            / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> RatioReporter::milliseconds(const std::string &run) const
{
    const auto found = m_milliseconds.find(run);
    if (found == m_milliseconds.end())
        return std::nullopt;
    return found->second;
}

void RatioReporter::printRatio(const char *what, const std::string &run, const std::string &base) const
{
    const std::optional<double> time = milliseconds(run);
    const std::optional<double> baseTime = milliseconds(base);
    if (time && baseTime && *baseTime > 0)
        std::printf("%-58s %8.2f\n", what, *time / *baseTime);
}

void RatioReporter::printTime(const char *what, const std::string &run) const
{
    if (const std::optional<double> time = milliseconds(run))
        std::printf("%-58s %8.1f ms\n", what, *time);
}
