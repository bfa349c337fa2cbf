// bench/console/console_pty_bench.cpp: a program on the console in a pseudo-terminal: its CPU
// while it waits for a key for 5 s (goal: under 0.5% of a core), and the time from a key press
// to the screen showing it, beside cat echoing a byte in raw mode (goal: at most 2 times cat's).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/support/bench_figures.h"
#include "tests/support/pty_session.h"
#include "tests/support/work_area.h"

namespace {

using Clock = std::chrono::steady_clock;
#ifdef JUKEBOX_BENCH_SANITIZED
constexpr const char* SanitizedNote = " [sanitizer build]";
#else
constexpr const char* SanitizedNote = "";
#endif
using namespace std::chrono_literals;

// Microseconds from writing one key until `shown` holds, for each of `count` presses.
template <typename Shown>
double MedianLatency(PtySession& session, int count, std::string_view key, Shown shown)
{
    std::vector<double> samples;
    for (int press = 1; press <= count; ++press) {
        auto start = Clock::now();
        session.Type(key);
        while (!shown(press) && Clock::now() - start < 5s)
            session.Pump(50ms);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return Median(samples);
}

} // namespace

int main()
{
    const WorkArea folder;
    {
        PtySession driver(CONSOLE_SESSION_DRIVER, folder.Path());
        driver.WaitForScreenText("DRIVER READY");
        std::this_thread::sleep_for(200ms);
        double before = CpuSeconds(driver.Pid());
        std::this_thread::sleep_for(5s);
        double used = CpuSeconds(driver.Pid()) - before;
        std::printf("console: CPU of an idle key wait over 5 s: %.3f%% of a core (goal < 0.5%%)\n",
                    used / 5.0 * 100.0);

        const int presses = 200;
        double console_us = MedianLatency(driver, presses, "a", [&](int press) {
            return driver.Screen().RowText(6).rfind("COUNT " + std::to_string(press) + " ", 0) == 0;
        });
        driver.Type("q");
        driver.WaitForExit(10s);

        PtySession cat("/bin/sh", folder.Path(), {}, {},
                       {"-c", "stty raw -echo && echo ready && exec cat"});
        cat.WaitForScreenText("ready");
        double cat_us = MedianLatency(cat, presses, "x", [&](int press) {
            return std::count(cat.Output().begin(), cat.Output().end(), 'x') >= press;
        });
        std::printf("console: key-to-screen latency %.0f us, cat's echo %.0f us: ratio %.2f (goal "
                    "<= 2)%s\n",
                    console_us, cat_us, console_us / cat_us, SanitizedNote);
        cat.Signal(SIGTERM);
        cat.WaitForExit(5s);
    }
    return 0;
}
