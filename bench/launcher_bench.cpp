// Whole-program figures: a headless run of the launcher from start to the
// first frame of the home screen, wall time and peak memory.
// The child's peak counts the memory this process had when it forked: run
// these on their own (--benchmark_filter='OneText|HeadlessStart').
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a program once; returns the child's peak resident set in KiB.
long RunProgram(std::vector<std::string> args) {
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
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

long RunOnce(const fs::path& data, const fs::path& script) {
    return RunProgram({KV_KELVORA_BIN, "--data", data.string(), "--headless", "--script", script.string()});
}

void StartToFirstFrame(benchmark::State& state, bool coldStore) {
    fs::path dir = fs::temp_directory_path() / ("kvbench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path script = dir / "first-frame.kvs";
    std::ofstream(script) << "shot first.png\n";
    long peak = 0;
    int run = 0;
    for (auto _ : state) {
        fs::path data = dir / ("data" + std::to_string(coldStore ? run++ : 0));
        peak = std::max(peak, RunOnce(data, script));
    }
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_HeadlessStartToFirstFrame_FirstRun(benchmark::State& state) { StartToFirstFrame(state, true); }
void BM_HeadlessStartToFirstFrame_LaterRun(benchmark::State& state) { StartToFirstFrame(state, false); }

// The floor of the two above: a program that only draws one pango text and
// writes the picture.
void BM_OneTextProgram(benchmark::State& state) {
    const fs::path png = fs::temp_directory_path() / ("kvbench-one-" + std::to_string(getpid()) + ".png");
    long peak = 0;
    for (auto _ : state) peak = std::max(peak, RunProgram({KV_ONE_TEXT_BIN, png.string()}));
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
    std::error_code ec;
    fs::remove(png, ec);
}

BENCHMARK(BM_OneTextProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_HeadlessStartToFirstFrame_FirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_HeadlessStartToFirstFrame_LaterRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
