#pragma once

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace tolvane::bench {

// CPU time of the calling thread, in nanoseconds: what a piece of work costs the thread it runs on,
// waits (disk, scheduler) left out.
inline double threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// CPU time of the whole process (every thread), in nanoseconds.
inline double processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Elapsed time, in nanoseconds: what a caller waits for, waits included.
inline double wallNs()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// One value per round.
class Series {
public:
    void add(double value) { m_values.push_back(value); }
    bool empty() const { return m_values.empty(); }

    double min() const { return *std::min_element(m_values.begin(), m_values.end()); }
    double median() const
    {
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double max() const { return *std::max_element(m_values.begin(), m_values.end()); }

private:
    std::vector<double> m_values;
};

// How a figure's values are shown.
struct Unit {
    const char *name;
    double divisor;
};
inline constexpr Unit kMicroseconds{"us", 1e3};
inline constexpr Unit kMilliseconds{"ms", 1e6};
inline constexpr Unit kKilobytes{"kB", 1.0};

// The machine's load when a run starts (1, 5 and 15 minutes), printed above the figures: the ratios
// are measured against references in the same rounds, but a loaded machine widens their spread.
inline void printLoad()
{
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    double one = 0, five = 0, fifteen = 0;
    if (file && std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3)
        std::printf("load average %.2f %.2f %.2f\n", one, five, fifteen);
    if (file)
        std::fclose(file);
}

// One line per figure: the subject and the reference (min and median of the rounds), then their
// ratios, the aim and whether the median ratio meets it. True when it does.
inline bool printFigure(const char *name, const Series &subject, const Series &reference, Unit unit,
                        double aim)
{
    const double minRatio = subject.min() / reference.min();
    const double medianRatio = subject.median() / reference.median();
    const bool met = medianRatio <= aim;
    std::printf("%-40s %10.1f / %10.1f %s  ref %10.1f / %10.1f %s  ratio min %5.2fx median %5.2fx  "
                "(aim <= %.3gx) %s\n",
                name, subject.min() / unit.divisor, subject.median() / unit.divisor, unit.name,
                reference.min() / unit.divisor, reference.median() / unit.divisor, unit.name, minRatio,
                medianRatio, aim, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// A line like `printFigure`'s for a figure shown beside another without an aim of its own.
inline void printComparison(const char *name, const Series &subject, const Series &reference, Unit unit)
{
    std::printf("%-40s %10.1f / %10.1f %s  ref %10.1f / %10.1f %s  ratio min %5.2fx median %5.2fx\n", name,
                subject.min() / unit.divisor, subject.median() / unit.divisor, unit.name,
                reference.min() / unit.divisor, reference.median() / unit.divisor, unit.name,
                subject.min() / reference.min(), subject.median() / reference.median());
    std::fflush(stdout);
}

} // namespace tolvane::bench
