#pragma once

// Figures taken in turns with their reference: ours, the reference, ours,
// the reference... so that a machine whose load changes during the run
// slows both sides alike. Each pair gives one ratio; a figure is the median
// of those ratios with their minimum and maximum, and the load average of
// the machine beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace bench {

struct Ratios {
    std::vector<double> pairs;

    double median() const {
        std::vector<double> sorted = pairs;
        std::sort(sorted.begin(), sorted.end());
        size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    double min() const { return *std::min_element(pairs.begin(), pairs.end()); }
    double max() const { return *std::max_element(pairs.begin(), pairs.end()); }
};

inline double median(std::vector<double> values) { return Ratios{std::move(values)}.median(); }

// The one-minute load average, as /proc/loadavg gives it.
inline double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// Runs `pairs` turns of ours and then the reference; each returns its
// measure, and the ratio of a pair is ours over the reference's.
template <typename Ours, typename Reference>
Ratios inTurns(int pairs, Ours ours, Reference reference) {
    Ratios ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double mine = ours();
        double theirs = reference();
        ratios.pairs.push_back(mine / theirs);
    }
    return ratios;
}

// Puts the figures of one benchmark into its counters: each ratio as
// <name>_median, _min and _max, with every pair's ratio listed in the
// label, and the load average once the figures are taken.
class Report {
public:
    explicit Report(benchmark::State& state) : state_(state) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report() {
        state_.counters["load"] = loadAverage();
        state_.SetLabel(label_);
    }

    void ratios(const std::string& name, const Ratios& ratios) {
        state_.counters[name + "_median"] = ratios.median();
        state_.counters[name + "_min"] = ratios.min();
        state_.counters[name + "_max"] = ratios.max();
        std::string listed;
        for (double ratio : ratios.pairs) listed += fmt::format(" {:.3f}", ratio);
        label_ += fmt::format("{}{} pairs:{}", label_.empty() ? "" : "; ", name, listed);
    }

    void value(const std::string& name, double value) { state_.counters[name] = value; }

private:
    benchmark::State& state_;
    std::string label_;
};

}  // namespace bench
