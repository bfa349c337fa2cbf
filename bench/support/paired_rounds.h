// bench/support/paired_rounds.h: figures measured beside their peers on a shared, noisy machine:
// every contender runs once a round, in an order shuffled afresh each round, and each figure is
// the median of its rounds with the spread between its quartiles.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

struct Spread {
    double median = 0;
    double low = 0;  // the first quartile
    double high = 0; // the third quartile
};

inline Spread SpreadOf(std::vector<double> samples)
{
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double fraction) {
        return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) +
                                                0.5)];
    };
    return {at(0.5), at(0.25), at(0.75)};
}

// "12.3 ms (quartiles 11.9-12.8)"
inline std::string SpreadText(const Spread& spread, const std::string& unit)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.3g %s (quartiles %.3g-%.3g)", spread.median, unit.c_str(),
                  spread.low, spread.high);
    return text;
}

// The unit with the spread beside it, as a figure's unit column shows it.
inline std::string UnitWithSpread(const Spread& spread, const std::string& unit)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s (quartiles %.3g-%.3g)", unit.c_str(), spread.low,
                  spread.high);
    return text;
}

// Ours over the peer's, round by round: the spread of the ratios, which holds when the machine's
// speed drifts between rounds.
inline Spread RatioSpread(const std::vector<double>& ours, const std::vector<double>& peer)
{
    std::vector<double> ratios;
    for (std::size_t at = 0; at < ours.size() && at < peer.size(); ++at)
        ratios.push_back(ours[at] / peer[at]);
    return SpreadOf(std::move(ratios));
}

// "(round by round: quartiles 2.34-2.72)"
inline std::string RoundByRoundText(const Spread& ratio)
{
    char text[96];
    std::snprintf(text, sizeof text, "(round by round: quartiles %.2f-%.2f)", ratio.low,
                  ratio.high);
    return text;
}

// Runs each contender once a round, for the given number of rounds, in an order shuffled
// afresh each round; a contender gives its sample, or a negative value when its run failed.
// The samples of each contender, in its order in the list; empty when any run failed.
inline std::vector<std::vector<double>>
PairedRounds(int rounds, const std::vector<std::function<double()>>& contenders)
{
    std::vector<std::vector<double>> samples(contenders.size());
    std::vector<std::size_t> order(contenders.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t at : order) {
            const double sample = contenders[at]();
            if (sample < 0) return {};
            samples[at].push_back(sample);
        }
    }
    return samples;
}
