// Benchmarks of the three costs a user can feel: the backward search for the
// Exif preview in a large file, converting one large file end to end, and the
// memory that takes. Each is set against a yardstick measured in the same
// run, and a summary with the ratios is printed at the end.
//
//   x3f_bench [benchmark flags]        all of it
//   x3f_bench --convert-once PATH      (internal) converts PATH once and
//                                      prints its own peak memory

#include "converter.h"
#include "exif_reader.h"
#include "pauses.h"
#include "posix_file_services.h"
#include "scratch_home.h"
#include "x3f_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <string.h> // memrchr
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using x3f::testing::X3FBuilder;

constexpr std::size_t MiB = 1024 * 1024;
constexpr std::size_t searchBufferBytes = 64 * MiB;
constexpr std::size_t conversionFileBytes = 40 * MiB;
// The yardstick's memrchr looks for a byte that the buffer never holds, so
// that it, too, walks the whole buffer.
constexpr std::uint8_t absentByte = 0x42;

// ---------------------------------------------------------------------------
// (a) The signature search

// A preview at offset 0, then deterministic noise: the search has to walk
// all 64 MiB backward before it finds the only signature.
std::vector<std::uint8_t> makeSearchBuffer()
{
    std::vector<std::uint8_t> buffer(searchBufferBytes);
    const std::uint8_t preview[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0x00, 0x00};
    std::copy(std::begin(preview), std::end(preview), buffer.begin());
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::size_t i = sizeof preview; i < buffer.size(); ++i) {
        // xorshift64*: every byte value appears, 0xFF and 0xE1 as often as
        // any other, so candidates are as frequent as in real raw data.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        auto byte = static_cast<std::uint8_t>((state * 0x2545F4914F6CDD1Du) >> 56);
        buffer[i] = byte == absentByte ? std::uint8_t(absentByte + 1) : byte;
    }
    return buffer;
}

const std::vector<std::uint8_t> &searchBuffer()
{
    static const std::vector<std::uint8_t> buffer = makeSearchBuffer();
    return buffer;
}

void BM_FindExifSignature(benchmark::State &state)
{
    const auto &buffer = searchBuffer();
    if (x3f::findExifSignature(buffer) != std::optional<std::uint64_t>(0)) {
        state.SkipWithError("the search did not find the preview at offset 0");
        return;
    }
    for (auto _ : state) {
        auto found = x3f::findExifSignature(buffer);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
}

void BM_Memrchr(benchmark::State &state)
{
    const auto &buffer = searchBuffer();
    if (::memrchr(buffer.data(), absentByte, buffer.size()) != nullptr) {
        state.SkipWithError("the yardstick's byte is in the buffer");
        return;
    }
    for (auto _ : state) {
        const void *hit = ::memrchr(buffer.data(), absentByte, buffer.size());
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
}

// ---------------------------------------------------------------------------
// (b) Converting one file

// A scratch folder holding the photos and a private home, so that the Trash
// the conversions fill is a throwaway one.
class Scratch {
public:
    Scratch()
    {
        fs::create_directories(photos());
        // Sized so that the whole file, not its raw data alone, is 40 MiB.
        X3FBuilder builder;
        builder.exifDate = "2010:05:06 07:08:09";
        builder.rawDataBytes = 0;
        const std::size_t overhead = builder.build().bytes.size();
        builder.rawDataBytes = std::uint32_t(conversionFileBytes - overhead);
        _layout = builder.write(master());
        if (fs::file_size(master()) != conversionFileBytes)
            throw std::runtime_error("the fixture is not 40 MiB");
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    fs::path master() const { return _home.root() / "master.x3f"; }
    fs::path photos() const { return _home.photos(); }
    fs::path photo() const { return photos() / "IMG0001.X3F"; }
    fs::path backup() const { return photos() / "IMG0001.old"; }
    fs::path stdioOutput() const { return photos() / "IMG0001.new"; }
    const x3f::testing::X3FLayout &layout() const { return _layout; }

    // Puts a fresh copy of the file in place, clears what the last
    // conversion left, and flushes it all so that no iteration pays for the
    // write-back of the one before.
    void reset() const
    {
        fs::remove_all(_home.trashFiles().parent_path());
        fs::remove(backup());
        fs::remove(stdioOutput());
        fs::copy_file(master(), photo(), fs::copy_options::overwrite_existing);
        ::sync();
    }

private:
    x3f::testing::ScratchHome _home;
    x3f::testing::X3FLayout _layout;
};

Scratch &scratch()
{
    static Scratch folder;
    return folder;
}

void BM_ConvertWithDiskLayer(benchmark::State &state)
{
    const Scratch &folder = scratch();
    x3f::disk::PosixFileServices files;
    x3f::X3FDateConverter converter(files, x3f::Pauses::none());
    const std::atomic<bool> backupEnabled{true};
    x3f::PropertyList properties;
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
        const auto result = converter.convertX3FDate(folder.photo().string(), properties, backupEnabled);
        if (result != x3f::ConversionResult::Converted) {
            state.SkipWithError(("conversion returned " + std::to_string(x3f::toInt(result))).c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(conversionFileBytes));
}

// Forces a written file's data to the disk, as QSaveFile's commit and
// QFile::copy do for the product's two files.
bool syncData(const fs::path &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced;
}

// The same disk work with nothing but the standard library: read the file,
// write it as the backup, patch the ten digits and write the result. With
// `durable`, each written file's data is also synced, the one thing the
// standard library cannot ask for.
void convertWithStandardLibrary(benchmark::State &state, bool durable)
{
    const Scratch &folder = scratch();
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
        // A new buffer each time, as a conversion has: reusing one would
        // spare the page faults that filling 40 MiB of fresh memory costs.
        std::vector<char> bytes(fs::file_size(folder.photo()));
        {
            std::ifstream in(folder.photo(), std::ios::binary);
            in.read(bytes.data(), std::streamsize(bytes.size()));
            std::ofstream out(folder.backup(), std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!in || !out) {
                state.SkipWithError("reading the file or writing the backup failed");
                break;
            }
        }
        const char digits[] = "1273129689";
        for (std::size_t i = 0; i < 10; ++i) {
            bytes[folder.layout().timeValueOffset + 2 * i] = digits[i];
            bytes[folder.layout().timeValueOffset + 2 * i + 1] = 0;
        }
        {
            std::ofstream out(folder.stdioOutput(), std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!out) {
                state.SkipWithError("writing the new file failed");
                break;
            }
        }
        if (durable && !(syncData(folder.backup()) && syncData(folder.stdioOutput()))) {
            state.SkipWithError("syncing the written files failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(conversionFileBytes));
}

void BM_ConvertWithStandardLibrary(benchmark::State &state)
{
    convertWithStandardLibrary(state, false);
}

void BM_ConvertWithStandardLibrarySynced(benchmark::State &state)
{
    convertWithStandardLibrary(state, true);
}

BENCHMARK(BM_FindExifSignature)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_Memrchr)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_ConvertWithDiskLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_ConvertWithStandardLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_ConvertWithStandardLibrarySynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

// ---------------------------------------------------------------------------
// (c) Peak memory, measured in a child that does nothing but one conversion

long maxRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int convertOnce(const char *path)
{
    const long before = maxRssKiB();
    x3f::disk::PosixFileServices files;
    x3f::X3FDateConverter converter(files, x3f::Pauses::none());
    const std::atomic<bool> backupEnabled{true};
    x3f::PropertyList properties;
    const auto result = converter.convertX3FDate(path, properties, backupEnabled);
    std::printf("%d %ld %ld\n", x3f::toInt(result), before, maxRssKiB());
    return result == x3f::ConversionResult::Converted ? 0 : 1;
}

struct PeakMemory {
    long startKiB = 0; // the process before the conversion
    long peakKiB = 0;
};

std::optional<PeakMemory> measurePeakMemory(int runs)
{
    const Scratch &folder = scratch();
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::vector<PeakMemory> samples;
    for (int i = 0; i < runs; ++i) {
        folder.reset();
        const std::string command = "'" + self.string() + "' --convert-once '" + folder.photo().string() + "'";
        FILE *child = ::popen(command.c_str(), "r");
        if (!child)
            return std::nullopt;
        int result = 0;
        PeakMemory sample;
        const int fields = std::fscanf(child, "%d %ld %ld", &result, &sample.startKiB, &sample.peakKiB);
        if (::pclose(child) != 0 || fields != 3 || result != x3f::toInt(x3f::ConversionResult::Converted))
            return std::nullopt;
        samples.push_back(sample);
    }
    std::sort(samples.begin(), samples.end(), [](auto &a, auto &b) { return a.peakKiB < b.peakKiB; });
    return samples[samples.size() / 2];
}

// ---------------------------------------------------------------------------
// The summary

// Keeps every repetition's time per iteration so that the summary can quote
// medians, whatever aggregates the flags ask for.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration)
                _seconds[run.run_name.function_name].push_back(seconds);
            else if (run.aggregate_name == "median")
                _reportedMedian[run.run_name.function_name] = seconds;
        }
    }

    std::optional<double> medianSeconds(const std::string &name) const
    {
        const auto found = _seconds.find(name);
        if (found == _seconds.end() || found->second.empty()) {
            // --benchmark_report_aggregates_only hides the repetitions.
            const auto reported = _reportedMedian.find(name);
            if (reported == _reportedMedian.end())
                return std::nullopt;
            return reported->second;
        }
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> _seconds;
    std::map<std::string, double> _reportedMedian;
};

void printSummary(const SummaryReporter &reporter, const std::optional<PeakMemory> &memory)
{
    std::printf("\nSummary (medians)\n");
    const auto search = reporter.medianSeconds("BM_FindExifSignature");
    const auto yardstick = reporter.medianSeconds("BM_Memrchr");
    if (search && yardstick) {
        const double GiB = 1024.0 * 1024.0 * 1024.0;
        const double ours = double(searchBufferBytes) / *search / GiB;
        const double memrchrSpeed = double(searchBufferBytes) / *yardstick / GiB;
        std::printf("(a) Exif signature search, 64 MiB, preview at the start: %.2f GiB/s; memrchr %.2f GiB/s; "
                    "ratio %.2f (target >= 0.5)\n",
                    ours, memrchrSpeed, ours / memrchrSpeed);
    }
    const auto qt = reporter.medianSeconds("BM_ConvertWithDiskLayer");
    const auto plain = reporter.medianSeconds("BM_ConvertWithStandardLibrary");
    const auto synced = reporter.medianSeconds("BM_ConvertWithStandardLibrarySynced");
    if (qt && plain) {
        std::printf("(b) Converting a 40 MiB file, backup on: %.1f ms; standard-library I/O %.1f ms; "
                    "ratio %.2f (target <= 1.2)\n",
                    *qt * 1e3, *plain * 1e3, *qt / *plain);
    }
    if (qt && synced) {
        std::printf("    against standard-library I/O whose two files are also synced: %.1f ms; ratio %.2f\n",
                    *synced * 1e3, *qt / *synced);
    }
    if (memory) {
        const double fileMiB = double(conversionFileBytes) / double(MiB);
        std::printf("(c) Peak memory converting it: %.1f MiB (%.1f MiB before the conversion); "
                    "target <= %.0f MiB (2 x file + 16 MiB)\n",
                    double(memory->peakKiB) / 1024, double(memory->startKiB) / 1024, 2 * fileMiB + 16);
    } else {
        std::printf("(c) Peak memory: the measuring child failed\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--convert-once") == 0)
        return convertOnce(argv[2]);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printSummary(reporter, measurePeakMemory(3));
        benchmark::Shutdown();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "x3f_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
