// Whole-program figures: a headless run of the launcher from start to the
// first frame of the home screen, wall time, the child's CPU time and peak
// memory.
// The child's peak counts the memory this process had when it forked: run
// these on their own (--benchmark_filter='OneText|HeadlessStart|ColdStart').
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    double wallMs = 0;  // fork to reaped
};

double Ms(const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

Run RunProgram(std::vector<std::string> args) {
    const std::string bin = args.front();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    return {usage.ru_maxrss, Ms(usage.ru_utime) + Ms(usage.ru_stime), WIFEXITED(status) && WEXITSTATUS(status) == 0,
            wall.count()};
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

// A cold start against its floor, taken in turns so that whatever else the
// machine does weighs on both alike: each iteration starts kelvora on a fresh
// data folder with a script that ends after the first frame, then the one
// text program (which writes nothing). The figures are the medians (and the
// extremes) of this run, and the ratios of the medians; the goal is at most 2.
void BM_ColdStart_VsOneText(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "kvbench-cold-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir(tmpl);
    const fs::path script = dir / "first-frame.kvs";
    std::ofstream(script) << "wait 1\n";
    std::vector<double> startWall, startCpu, floorWall, floorCpu;
    int n = 0;
    for (auto _ : state) {
        const fs::path data = dir / ("data" + std::to_string(n++));
        const Run start =
            RunProgram({KV_KELVORA_BIN, "--data", data.string(), "--headless", "--script", script.string()});
        const Run floor = RunProgram({KV_ONE_TEXT_BIN});
        std::error_code ec;
        fs::remove_all(data, ec);
        if (!start.ok || !floor.ok) {
            state.SkipWithError(start.ok ? "the one text program failed" : "kelvora failed");
            break;
        }
        state.SetIterationTime(start.wallMs / 1e3);
        startWall.push_back(start.wallMs);
        startCpu.push_back(start.cpuMs);
        floorWall.push_back(floor.wallMs);
        floorCpu.push_back(floor.cpuMs);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (startWall.empty()) return;
    auto put = [&state](const std::string& name, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t m = v.size() / 2;
        const double median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
        state.counters[name + "_min"] = v.front();
        state.counters[name + "_med"] = median;
        state.counters[name + "_max"] = v.back();
        return median;
    };
    const double wall = put("start_wall_ms", startWall);
    const double cpu = put("start_cpu_ms", startCpu);
    const double wallFloor = put("floor_wall_ms", floorWall);
    const double cpuFloor = put("floor_cpu_ms", floorCpu);
    state.counters["wall_ratio"] = wall / wallFloor;
    state.counters["cpu_ratio"] = cpu / cpuFloor;
}

BENCHMARK(BM_ColdStart_VsOneText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_OneTextProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_HeadlessStartToFirstFrame_FirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_HeadlessStartToFirstFrame_LaterRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
