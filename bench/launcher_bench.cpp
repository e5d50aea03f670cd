// Whole-program figures: a headless run of the launcher from start to the
// first frame of the home screen, wall time, the child's CPU time and peak
// memory.
// The child's peak counts the memory this process had when it forked: run
// these on their own (--benchmark_filter='OneText|HeadlessStart').
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of a program cost it.
struct Run {
    long peakKiB = 0;
    double cpuMs = 0;  // user + system time of the child alone
    bool ok = false;   // exited with 0
};

double Ms(const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

Run RunProgram(std::vector<std::string> args) {
    const std::string bin = args.front();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    return {usage.ru_maxrss, Ms(usage.ru_utime) + Ms(usage.ru_stime), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Runs the program once per iteration; reports the peak memory and the mean
// CPU time of the children (wall time is the benchmark's own figure, but a
// loaded machine stretches it).
template <typename MakeArgs>
void RunEach(benchmark::State& state, MakeArgs makeArgs) {
    long peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const Run run = RunProgram(makeArgs());
        if (!run.ok) {
            state.SkipWithError("the program failed");
            break;
        }
        peak = std::max(peak, run.peakKiB);
        cpu += run.cpuMs;
    }
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void StartToFirstFrame(benchmark::State& state, bool coldStore) {
    fs::path dir = fs::temp_directory_path() / ("kvbench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path script = dir / "first-frame.kvs";
    std::ofstream(script) << "shot first.png\n";
    int run = 0;
    RunEach(state, [&] {
        fs::path data = dir / ("data" + std::to_string(coldStore ? run++ : 0));
        return std::vector<std::string>{KV_KELVORA_BIN, "--data", data.string(), "--headless", "--script", script.string()};
    });
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_HeadlessStartToFirstFrame_FirstRun(benchmark::State& state) { StartToFirstFrame(state, true); }
void BM_HeadlessStartToFirstFrame_LaterRun(benchmark::State& state) { StartToFirstFrame(state, false); }

// The floor of the two above: a program that only draws one pango text and
// writes the picture.
void BM_OneTextProgram(benchmark::State& state) {
    const fs::path png = fs::temp_directory_path() / ("kvbench-one-" + std::to_string(getpid()) + ".png");
    RunEach(state, [&] { return std::vector<std::string>{KV_ONE_TEXT_BIN, png.string()}; });
    std::error_code ec;
    fs::remove(png, ec);
}

BENCHMARK(BM_OneTextProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_HeadlessStartToFirstFrame_FirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_HeadlessStartToFirstFrame_LaterRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
