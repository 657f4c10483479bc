// Benchmarks of the costs a user can feel: the backward search for the Exif
// preview, correcting one large file end to end, checking one that needs
// nothing, the memory either takes (also on a hostile property table), the
// length of the window's pauses, many small files on the command line and
// the window's paced run. Each is set against a yardstick measured in the
// same run, and a summary with the ratios and the targets is printed at the
// end. Runs are interleaved at random unless the flags say otherwise.
//
//   x3f_bench [benchmark flags]        all of it
//   x3f_bench --convert-once PATH      (internal) converts PATH once and
//                                      prints its own peak memory
//   x3f_bench --window-run-once [--unpaced] PATH...
//                                      treats the files as the window's
//                                      worker does (--unpaced: without its
//                                      pauses) and prints the files
//                                      corrected, the peak memory and the
//                                      memory once idle (KiB), the run's
//                                      seconds and its pauses' seconds
//   x3f_bench --write-fixture PATH BYTES [camera]
//                                      writes a file that needs correcting,
//                                      BYTES long (0: the smallest there is),
//                                      for the comparison with coreutils;
//                                      "camera" puts the raw data after the
//                                      preview, as a camera does

#include "batch/conversion_worker.h"
#include "core/converter.h"
#include "core/exif_reader.h"
#include "core/pauses.h"
#include "core/property_list.h"
#include "disk/posix_file_services.h"
#include "tests/support/scratch_home.h"
#include "disk/unique_fd.h"
#include "tests/support/x3f_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <string.h> // memrchr
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using x3f::testing::X3FBuilder;

// The one place that says which disk layer the conversions use.
std::unique_ptr<x3f::FileServices> makeFileServices()
{
    return std::make_unique<x3f::disk::PosixFileServices>();
}
constexpr const char *fileServicesName = "PosixFileServices";

constexpr std::size_t MiB = 1024 * 1024;
constexpr std::size_t searchBufferBytes = 64 * MiB;
constexpr std::size_t conversionFileBytes = 40 * MiB;
constexpr std::size_t bombFileBytes = 50 * MiB;
constexpr std::size_t noDirectoryFileBytes = 1024 * MiB;
constexpr int smallFileCount = 1000;
constexpr int windowRunFileCount = 100;
// The yardstick's memrchr looks for a byte that the buffer never holds, so
// that it, too, walks the whole buffer.
constexpr std::uint8_t absentByte = 0x42;

// ---------------------------------------------------------------------------
// (a) The signature searches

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
        // No section directory either, so that its search, too, walks all of it.
        if (i >= 3 && buffer[i] == 'd' && buffer[i - 1] == 'C' && buffer[i - 2] == 'E' && buffer[i - 3] == 'S')
            buffer[i] = 'e';
    }
    return buffer;
}

const std::vector<std::uint8_t> &searchBuffer()
{
    static const std::vector<std::uint8_t> buffer = makeSearchBuffer();
    return buffer;
}

// The Exif signature (its two length bytes are not compared) and the section
// directory's magic, each with the one real match a search must find.
const std::uint8_t exifMatch[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f'};
const std::uint8_t directoryMatch[] = {'x', 'S', 'E', 'C', 'd'};
constexpr std::uint64_t directoryAt = 1;

// `unit` repeated over the whole buffer, then the match at offset 0.
std::vector<std::uint8_t> repeated(std::span<const std::uint8_t> unit, std::span<const std::uint8_t> match)
{
    std::vector<std::uint8_t> buffer(searchBufferBytes);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = unit[i % unit.size()];
    std::copy(match.begin(), match.end(), buffer.begin());
    return buffer;
}

// Noise with a near miss of `match` every 16 bytes, each wrong in one of the
// compared bytes chosen at random, so that neither the candidates that pass
// a partial test nor the byte where a candidate fails can be predicted.
std::vector<std::uint8_t> failingAnywhere(std::span<const std::uint8_t> match, std::span<const std::size_t> compared)
{
    std::vector<std::uint8_t> buffer = searchBuffer();
    std::uint64_t state = 0xD1B54A32D192ED03u;
    for (std::size_t at = 16; at + match.size() <= buffer.size(); at += 16) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::copy(match.begin(), match.end(), buffer.begin() + std::ptrdiff_t(at));
        const std::size_t wrong = compared[(state >> 33) % compared.size()];
        buffer[at + wrong] = static_cast<std::uint8_t>(match[wrong] ^ (1u << ((state >> 40) % 8)));
    }
    std::copy(match.begin(), match.end(), buffer.begin());
    return buffer;
}

// The input classes every backward search must handle at the same speed.
// Near misses are what a screening search fears: each passes every compared
// byte but the last ("near misses"), or all but one at random ("failing
// anywhere"); "dense" repeats a signature without its last byte, so that
// every 9th (Exif) or 3rd (directory) byte starts a candidate that fails only
// at its end.
const struct {
    const char *name;
    const char *what;
} searchClasses[] = {
    {"Noise", "noise"},
    {"NearMisses", "near misses"},
    {"FailingAnywhere", "near misses failing anywhere"},
    {"DenseNearMisses", "dense near misses"},
    {"AllFF", "all FF bytes"},
    {"Zeros", "zeros"},
};
constexpr std::size_t searchClassCount = std::size(searchClasses);

// The bytes of one class given to each search, with the directory the
// latter must find.
struct SearchInput {
    x3f::FileImage exif;
    x3f::FileImage directory;
    std::optional<std::uint64_t> directoryFound;
};

// In the order of searchClasses. Never destroyed: a FileImage freed after
// the main thread's kept buffer is gone, at exit, would hand its bytes to it.
const std::vector<SearchInput> &searchInputs()
{
    static const std::vector<SearchInput> *const inputs = [] {
        static const std::size_t exifCompared[] = {0, 1, 2, 3, 6, 7, 8, 9};
        static const std::size_t directoryCompared[] = {1, 2, 3, 4};
        static const std::uint8_t exifNearMiss[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'g'};
        static const std::uint8_t directoryNearMiss[] = {'S', 'E', 'C', 'c'};
        static const std::uint8_t ff[] = {0xFF};
        static const std::uint8_t zero[] = {0x00};
        // Both matches in one buffer: the preview at 0, the directory at 11.
        const auto both = [](std::span<const std::uint8_t> unit) {
            std::vector<std::uint8_t> bytes = repeated(unit, exifMatch);
            std::copy(std::begin(directoryMatch), std::end(directoryMatch), bytes.begin() + 10);
            return x3f::FileImage(bytes);
        };
        const x3f::FileImage noise(searchBuffer()), allFF = both(ff), zeros = both(zero);
        std::vector<SearchInput> made;
        made.push_back({noise, noise, std::nullopt});
        made.push_back({x3f::FileImage(repeated(exifNearMiss, exifMatch)),
                        x3f::FileImage(repeated(directoryNearMiss, directoryMatch)), directoryAt});
        made.push_back({x3f::FileImage(failingAnywhere(exifMatch, exifCompared)),
                        x3f::FileImage(failingAnywhere(directoryMatch, directoryCompared)), directoryAt});
        made.push_back({x3f::FileImage(repeated(std::span(exifMatch, 9), exifMatch)),
                        x3f::FileImage(repeated(std::span(directoryMatch + 1, 3), directoryMatch)), directoryAt});
        made.push_back({allFF, allFF, 11});
        made.push_back({zeros, zeros, 11});
        return new std::vector<SearchInput>(std::move(made));
    }();
    return *inputs;
}

// The ways a search is measured: on this thread alone, the speed its target
// is for; the same with the 16-candidate vectors that every processor takes,
// where this one takes wider ones; and as the program runs it, split between
// threads on a large range.
enum class SearchWay { OneThread, SixteenLanes, AsTheProgram };
const struct {
    SearchWay way;
    const char *name;
    const char *what;
} searchWays[] = {
    {SearchWay::OneThread, "OneThread", "one thread"},
    {SearchWay::SixteenLanes, "SixteenLanes", "one thread, 16 lanes"},
    {SearchWay::AsTheProgram, "", "as the program runs it"},
};

// The Exif signature's search, whose only preview is at offset 0.
std::optional<std::uint64_t> exifSearchBy(SearchWay way, std::span<const std::uint8_t> bytes)
{
    switch (way) {
    case SearchWay::OneThread: return x3f::findLast<x3f::exifSignature>(bytes.data(), bytes.size() - 9);
    case SearchWay::SixteenLanes:
        return x3f::backward_search::findLastBy<16, x3f::exifSignature>(bytes.data(), bytes.size() - 9);
    case SearchWay::AsTheProgram: break;
    }
    return x3f::findExifSignature(bytes);
}

void exifSearch(benchmark::State &state, const SearchInput &input, SearchWay way)
{
    const auto bytes = input.exif.bytes();
    if (exifSearchBy(way, bytes) != std::optional<std::uint64_t>(0)) {
        state.SkipWithError("the search did not find the preview at offset 0");
        return;
    }
    for (auto _ : state) {
        auto found = exifSearchBy(way, bytes);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// The section directory's search, without the window's pauses; on one
// thread, its candidates 1 ... L - 4.
std::optional<std::uint64_t> directorySearchBy(SearchWay way, const x3f::FileImage &image)
{
    std::optional<std::size_t> found;
    switch (way) {
    case SearchWay::OneThread:
        found = x3f::findLast<x3f::sectionDirectoryMagic>(image.bytes().data() + 1, image.length() - 4);
        break;
    case SearchWay::SixteenLanes:
        found = x3f::backward_search::findLastBy<16, x3f::sectionDirectoryMagic>(image.bytes().data() + 1,
                                                                                 image.length() - 4);
        break;
    case SearchWay::AsTheProgram: return x3f::findSectionDirectory(image, x3f::Pauses::none());
    }
    return found ? std::optional<std::uint64_t>(*found + 1) : std::nullopt;
}

void directorySearch(benchmark::State &state, const SearchInput &input, SearchWay way)
{
    if (directorySearchBy(way, input.directory) != input.directoryFound) {
        state.SkipWithError("the directory search gave another answer");
        return;
    }
    for (auto _ : state) {
        auto found = directorySearchBy(way, input.directory);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.directory.length()));
}

std::string exifBenchmarkName(std::size_t inputClass, std::size_t way)
{
    return std::string("BM_FindExifSignature") + searchWays[way].name + searchClasses[inputClass].name;
}

std::string directoryBenchmarkName(std::size_t inputClass, std::size_t way)
{
    return std::string("BM_FindSectionDirectory") + searchWays[way].name + searchClasses[inputClass].name;
}

// Registered at run time, one per search, input class and way; the inputs
// are made on the first run of any of them.
void registerSearchBenchmarks()
{
    for (std::size_t i = 0; i < searchClassCount; ++i) {
        for (std::size_t w = 0; w < std::size(searchWays); ++w) {
            const SearchWay way = searchWays[w].way;
            benchmark::RegisterBenchmark(exifBenchmarkName(i, w).c_str(),
                                         [i, way](benchmark::State &state) {
                                             exifSearch(state, searchInputs()[i], way);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(9);
            benchmark::RegisterBenchmark(directoryBenchmarkName(i, w).c_str(),
                                         [i, way](benchmark::State &state) {
                                             directorySearch(state, searchInputs()[i], way);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(9);
        }
    }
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
// (b) Correcting one file, checking one, and their yardsticks

// Sizes a builder's raw data so that the whole file is `bytes` long.
X3FBuilder sizedTo(X3FBuilder builder, std::size_t bytes)
{
    builder.rawDataBytes = 0;
    const std::size_t overhead = builder.build().bytes.size();
    builder.rawDataBytes = std::uint32_t(bytes - overhead);
    return builder;
}

// A 50 MiB file whose property table names millions of distinct properties,
// each 128 characters long: each name starts one unit after the one before in
// a single run of letters, so that it costs the file ten bytes. The last
// entry is a TIME that needs correcting.
std::vector<std::uint8_t> makePropertyTableBomb()
{
    X3FBuilder builder;
    builder.lastPart = x3f::testing::LastPart::PropertySection;
    x3f::testing::X3FFile file = builder.build();
    std::vector<std::uint8_t> &bytes = file.bytes;
    bytes.resize(file.layout.propSectionOffset);
    const auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(v >> (8 * i)));
    };
    const std::size_t room = bombFileBytes - bytes.size() - 24 - 2 * (128 + 1 + 5 + 11) - 8;
    const auto names = std::uint32_t(room / 10);
    bytes.insert(bytes.end(), {'S', 'E', 'C', 'p'});
    le32(0x00020000);
    le32(names + 1);
    le32(0);
    le32(0);
    le32(0);
    for (std::uint32_t i = 0; i < names; ++i) {
        le32(i);
        le32(i + 1);
    }
    const std::uint32_t run = names + 128;
    le32(run + 1);     // "TIME"
    le32(run + 1 + 5); // its value
    std::uint32_t state = 12345;
    for (std::uint32_t i = 0; i < run; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(std::uint8_t('A' + (state >> 16) % 26));
        bytes.push_back(0);
    }
    const auto units = [&](const char *text) {
        for (; *text; ++text) {
            bytes.push_back(std::uint8_t(*text));
            bytes.push_back(0);
        }
        bytes.insert(bytes.end(), 2, 0);
    };
    bytes.insert(bytes.end(), 2, 0);
    units("TIME");
    units("1199149999");
    bytes.resize(bombFileBytes, 0);
    return bytes;
}

// A scratch folder holding the photos and a private home, so that the Trash
// the conversions fill is a throwaway one.
class Scratch {
public:
    Scratch()
    {
        fs::create_directories(photos());
        fs::create_directories(smallFolder());
        fs::create_directories(windowFolder());
        X3FBuilder builder = X3FBuilder::needingCorrection();
        builder.exifDate = "2010:05:06 07:08:09";
        _layout = sizedTo(builder, conversionFileBytes).write(master());
        // TIME already equals the Exif date, 2008-01-01 00:00:00.
        sizedTo(X3FBuilder(), conversionFileBytes).write(checkOnly());
        if (fs::file_size(master()) != conversionFileBytes || fs::file_size(checkOnly()) != conversionFileBytes)
            throw std::runtime_error("the fixtures are not 40 MiB");
        x3f::testing::writeBytes(bombMaster(), makePropertyTableBomb());
        X3FBuilder::needingCorrection().write(smallMaster());
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    fs::path master() const { return _home.root() / "master.x3f"; }
    fs::path bombMaster() const { return _home.root() / "bomb.x3f"; }
    fs::path smallMaster() const { return _home.root() / "small.x3f"; }
    fs::path photos() const { return _home.photos(); }
    fs::path photo() const { return photos() / "IMG0001.X3F"; }
    fs::path checkOnly() const { return photos() / "CHECK.X3F"; }
    fs::path bomb() const { return photos() / "BOMB.X3F"; }
    fs::path backup() const { return photos() / "IMG0001.old"; }
    fs::path newFile() const { return photos() / "IMG0001.new"; }
    fs::path trashFiles() const { return _home.trashFiles(); }
    fs::path smallFolder() const { return photos() / "small"; }
    fs::path windowFolder() const { return photos() / "window"; }
    const x3f::testing::X3FLayout &layout() const { return _layout; }

    // Puts a fresh copy of the file in place, clears what the last
    // conversion left, and flushes it all so that no iteration pays for the
    // write-back of the one before.
    void reset() const
    {
        clearTrash();
        fs::remove(backup());
        fs::remove(newFile());
        fs::copy_file(master(), photo(), fs::copy_options::overwrite_existing);
        ::sync();
    }

    // `count` small files that need correcting in `folder`, and nothing else.
    QStringList resetMany(const fs::path &folder, int count) const
    {
        clearTrash();
        fs::remove_all(folder);
        fs::create_directories(folder);
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const fs::path path = folder / ("IMG" + std::to_string(10000 + i) + ".X3F");
            fs::copy_file(smallMaster(), path);
            paths.append(QString::fromStdString(path.string()));
        }
        ::sync();
        return paths;
    }

private:
    void clearTrash() const
    {
        fs::remove_all(_home.trashFiles().parent_path());
        fs::create_directories(_home.trashFiles());
    }

    x3f::testing::ScratchHome _home;
    x3f::testing::X3FLayout _layout;
};

Scratch &scratch()
{
    static Scratch folder;
    return folder;
}

void BM_ConvertProduct(benchmark::State &state)
{
    const Scratch &folder = scratch();
    const auto files = makeFileServices();
    x3f::X3FDateConverter converter(*files, x3f::Pauses::none());
    const std::atomic<bool> backupEnabled{true};
    x3f::PropertyList properties;
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
        const auto result = converter.convertX3FDate(folder.photo().string(), properties, backupEnabled);
        if (result != x3f::ConversionResult::Corrected) {
            state.SkipWithError(("conversion returned " + std::to_string(x3f::toInt(result))).c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(conversionFileBytes));
}

void BM_CheckOnlyProduct(benchmark::State &state)
{
    const Scratch &folder = scratch();
    const auto files = makeFileServices();
    x3f::X3FDateConverter converter(*files, x3f::Pauses::none());
    const std::atomic<bool> backupEnabled{true};
    x3f::PropertyList properties;
    for (auto _ : state) {
        const auto result = converter.convertX3FDate(folder.checkOnly().string(), properties, backupEnabled);
        if (result != x3f::ConversionResult::AlreadyCorrect) {
            state.SkipWithError(("the check returned " + std::to_string(x3f::toInt(result))).c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(conversionFileBytes));
}

using x3f::disk::UniqueFd;

// The whole file into a fresh buffer that nothing zeroes first.
std::unique_ptr<std::uint8_t[]> readWhole(int fd, std::size_t &size)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return nullptr;
    size = std::size_t(info.st_size);
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, buffer.get() + done, size - done);
        if (n <= 0)
            return nullptr;
        done += std::size_t(n);
    }
    return buffer;
}

bool writeWhole(int fd, const std::uint8_t *bytes, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

void patchDigits(std::uint8_t *bytes, std::uint64_t at)
{
    const char digits[] = "1273129689";
    for (std::size_t i = 0; i < 10; ++i) {
        bytes[at + 2 * i] = std::uint8_t(digits[i]);
        bytes[at + 2 * i + 1] = 0;
    }
}

// A 1 GiB file without a section directory, the largest one that is read,
// made once: its check is a read and a search that finds nothing.
const fs::path &noDirectoryFile()
{
    static const fs::path path = [] {
        const fs::path made = scratch().photos() / "NODIR.X3F";
        std::ofstream out(made, std::ios::binary);
        for (std::size_t written = 0; written < noDirectoryFileBytes; written += searchBufferBytes)
            out.write(reinterpret_cast<const char *>(searchBuffer().data()), std::streamsize(searchBufferBytes));
        if (!out)
            throw std::runtime_error("cannot write the 1 GiB file");
        return made;
    }();
    return path;
}

void BM_CheckWithoutDirectoryProduct(benchmark::State &state)
{
    const std::string path = noDirectoryFile().string();
    const auto files = makeFileServices();
    x3f::X3FDateConverter converter(*files, x3f::Pauses::none());
    const std::atomic<bool> backupEnabled{true};
    x3f::PropertyList properties;
    for (auto _ : state) {
        const auto result = converter.convertX3FDate(path, properties, backupEnabled);
        if (result != x3f::ConversionResult::NoSectionDirectory) {
            state.SkipWithError(("the check returned " + std::to_string(x3f::toInt(result))).c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(noDirectoryFileBytes));
}

// Reading it, and nothing else: into one buffer, its pages touched before
// the first iteration, as the product reuses its own.
void BM_ReadOneGiBIntoMemory(benchmark::State &state)
{
    const fs::path &path = noDirectoryFile();
    std::vector<std::uint8_t> buffer(noDirectoryFileBytes);
    for (auto _ : state) {
        const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::read(in.get(), buffer.data() + done, buffer.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        if (done != buffer.size()) {
            state.SkipWithError("reading the file failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(noDirectoryFileBytes));
}

// Reading the file into memory: the least the check-only path must do.
void BM_ReadIntoMemory(benchmark::State &state)
{
    const Scratch &folder = scratch();
    for (auto _ : state) {
        const UniqueFd in(::open(folder.checkOnly().c_str(), O_RDONLY | O_CLOEXEC));
        std::size_t size = 0;
        auto bytes = readWhole(in.get(), size);
        if (!bytes) {
            state.SkipWithError("reading the file failed");
            break;
        }
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(conversionFileBytes));
}

// The folders a rename changed, on disk: with them the renames are durable.
bool syncFolders(std::initializer_list<fs::path> folders)
{
    for (const fs::path &folder : folders) {
        const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd || ::fsync(fd.get()) != 0)
            return false;
    }
    return true;
}

// (a) The floor: the least work a durable correction with a backup can be,
// and the same durable work as the product, so that only a better method
// can beat it. Read the file, scan it once (memrchr, as the searches must),
// copy it in-kernel to the backup and sync that, write the patched bytes to
// a new file and sync it, move the original into the Trash and the new file
// into its place, and sync both folders. Nothing is left for the untimed
// sync between iterations to write.
void BM_Floor(benchmark::State &state)
{
    const Scratch &folder = scratch();
    const fs::path trashed = folder.trashFiles() / "IMG0001.X3F";
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
        const UniqueFd in(::open(folder.photo().c_str(), O_RDONLY | O_CLOEXEC));
        std::size_t size = 0;
        auto bytes = readWhole(in.get(), size);
        if (!bytes) {
            state.SkipWithError("reading the file failed");
            break;
        }
        const void *hit = ::memrchr(bytes.get(), absentByte, size);
        benchmark::DoNotOptimize(hit);
        {
            const UniqueFd backup(::open(folder.backup().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            loff_t from = 0;
            while (std::size_t(from) < size) {
                const ssize_t n = ::copy_file_range(in.get(), &from, backup.get(), nullptr, size - std::size_t(from), 0);
                if (n <= 0)
                    break;
            }
            if (std::size_t(from) != size || ::fdatasync(backup.get()) != 0) {
                state.SkipWithError("copying the backup failed");
                break;
            }
        }
        patchDigits(bytes.get(), folder.layout().timeValueOffset);
        {
            const UniqueFd out(::open(folder.newFile().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (!writeWhole(out.get(), bytes.get(), size) || ::fdatasync(out.get()) != 0) {
                state.SkipWithError("writing the new file failed");
                break;
            }
        }
        if (::rename(folder.photo().c_str(), trashed.c_str()) != 0 ||
            ::rename(folder.newFile().c_str(), folder.photo().c_str()) != 0) {
            state.SkipWithError("a rename failed");
            break;
        }
        if (!syncFolders({folder.trashFiles(), folder.photos()})) {
            state.SkipWithError("syncing the folders failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(conversionFileBytes));
}

// (b) The same work with nothing but the standard library, and the same
// syncs as the floor (which the standard library cannot ask for, made with
// fdatasync and fsync).
void BM_StandardLibrarySynced(benchmark::State &state)
{
    const Scratch &folder = scratch();
    const fs::path trashed = folder.trashFiles() / "IMG0001.X3F";
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
        // A new buffer each time, as a conversion has.
        std::vector<char> bytes(fs::file_size(folder.photo()));
        {
            std::ifstream in(folder.photo(), std::ios::binary);
            in.read(bytes.data(), std::streamsize(bytes.size()));
            const void *hit = ::memrchr(bytes.data(), absentByte, bytes.size());
            benchmark::DoNotOptimize(hit);
            std::ofstream out(folder.backup(), std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!in || !out) {
                state.SkipWithError("reading the file or writing the backup failed");
                break;
            }
        }
        patchDigits(reinterpret_cast<std::uint8_t *>(bytes.data()), folder.layout().timeValueOffset);
        {
            std::ofstream out(folder.newFile(), std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!out) {
                state.SkipWithError("writing the new file failed");
                break;
            }
        }
        const UniqueFd syncedBackup(::open(folder.backup().c_str(), O_WRONLY | O_CLOEXEC));
        const UniqueFd synced(::open(folder.newFile().c_str(), O_WRONLY | O_CLOEXEC));
        std::error_code error;
        if (::fdatasync(syncedBackup.get()) != 0 || ::fdatasync(synced.get()) != 0) {
            state.SkipWithError("syncing the backup or the new file failed");
            break;
        }
        fs::rename(folder.photo(), trashed, error);
        if (!error)
            fs::rename(folder.newFile(), folder.photo(), error);
        if (error || !syncFolders({folder.trashFiles(), folder.photos()})) {
            state.SkipWithError("a rename or a folder's sync failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(conversionFileBytes));
}

// ---------------------------------------------------------------------------
// (c) The window's pauses

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One probe pause at a time, each timed on its own; the median goes to the
// summary. With the worker's timer slack, and with the system's default.
void probePauses(benchmark::State &state, bool leastSlack)
{
    if (leastSlack)
        x3f::useLeastTimerSlack();
    else
        ::prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL); // the default
    std::vector<double> lengths;
    double shortest = 1;
    for (auto _ : state) {
        const x3f::Pauses pauses = x3f::Pauses::product();
        const auto start = std::chrono::steady_clock::now();
        pauses.afterProbe();
        const std::chrono::duration<double> length = std::chrono::steady_clock::now() - start;
        lengths.push_back(length.count());
        shortest = std::min(shortest, length.count());
    }
    x3f::useLeastTimerSlack();
    state.counters["median_us"] = median(lengths) * 1e6;
    state.counters["shortest_us"] = shortest * 1e6;
}

void BM_ProbePause(benchmark::State &state)
{
    probePauses(state, true);
}

void BM_ProbePauseDefaultSlack(benchmark::State &state)
{
    probePauses(state, false);
}

// ---------------------------------------------------------------------------
// (d) Whole runs through the worker

class QuietObserver final : public x3f::RunObserver {
public:
    void logLine(const QString &) override {}
    void removePath(const QString &) override { ++removed; }
    void progress(double) override {}
    void runFinished() override {}
    std::atomic<int> removed{0};
};

// A thousand small files, as the command line treats them: no pauses.
void BM_CommandLineRunOfSmallFiles(benchmark::State &state)
{
    const Scratch &folder = scratch();
    const auto files = makeFileServices();
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList paths = folder.resetMany(folder.smallFolder(), smallFileCount);
        QuietObserver observer;
        x3f::ConversionWorker worker(*files, observer, x3f::ConversionWorker::Timing::unpaced());
        state.ResumeTiming();
        worker.start(paths);
        worker.wait();
        if (observer.removed != smallFileCount) {
            state.SkipWithError("not every small file was corrected");
            break;
        }
    }
}

// A hundred camera-shaped files with every pause of the window; the summary
// sets the time against the sum of the pauses as specified.
void BM_WindowRun(benchmark::State &state)
{
    const Scratch &folder = scratch();
    const auto files = makeFileServices();
    double specified = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList paths = folder.resetMany(folder.windowFolder(), windowRunFileCount);
        QuietObserver observer;
        const x3f::ConversionWorker::Timing timing;
        x3f::ConversionWorker worker(*files, observer, timing);
        state.ResumeTiming();
        worker.start(paths);
        worker.wait();
        state.PauseTiming();
        if (observer.removed != windowRunFileCount) {
            state.SkipWithError("not every file was corrected");
            break;
        }
        specified += double(worker.probePausesTaken()) *
                         std::chrono::duration<double>(x3f::Pauses::productProbePause).count() +
                     windowRunFileCount * std::chrono::duration<double>(timing.afterEachFile).count();
        state.counters["probe_pauses_per_file"] = double(worker.probePausesTaken()) / windowRunFileCount;
        state.ResumeTiming();
    }
    state.counters["specified_s"] = specified / double(state.iterations());
}

BENCHMARK(BM_Memrchr)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_ConvertProduct)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_StandardLibrarySynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_CheckOnlyProduct)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_ReadIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_CheckWithoutDirectoryProduct)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ReadOneGiBIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ProbePause)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000)->Repetitions(5);
BENCHMARK(BM_ProbePauseDefaultSlack)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000)->Repetitions(5);
BENCHMARK(BM_CommandLineRunOfSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_WindowRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// ---------------------------------------------------------------------------
// (e) Peak memory, measured in a child that does nothing but one conversion

long maxRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int convertOnce(const char *path)
{
    const long before = maxRssKiB();
    const auto files = makeFileServices();
    x3f::X3FDateConverter converter(*files, x3f::Pauses::none());
    const std::atomic<bool> backupEnabled{true};
    x3f::PropertyList properties;
    const auto result = converter.convertX3FDate(path, properties, backupEnabled);
    std::printf("%d %ld %ld\n", x3f::toInt(result), before, maxRssKiB());
    return result == x3f::ConversionResult::Corrected ? 0 : 1;
}

// The process's resident memory now, in KiB; 0 when it cannot be read.
long currentRssKiB()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib;
}

// The files at `paths` treated as the window treats them, by its worker
// with every pause of the window (or, `paced` false, with none, the command
// line's work); prints the files removed from the list, the peak memory and
// the memory once the run's thread has ended and the process is idle (KiB),
// the run's seconds, and the seconds of the pauses the window must keep.
int windowRunOnce(const std::vector<std::string> &paths, bool paced)
{
    const auto files = makeFileServices();
    QuietObserver observer;
    const x3f::ConversionWorker::Timing timing = paced ? x3f::ConversionWorker::Timing()
                                                       : x3f::ConversionWorker::Timing::unpaced();
    x3f::ConversionWorker worker(*files, observer, timing);
    QStringList list;
    for (const std::string &path : paths)
        list.append(QString::fromStdString(path));
    const auto start = std::chrono::steady_clock::now();
    worker.start(list);
    worker.wait();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double specified =
        double(worker.probePausesTaken()) * std::chrono::duration<double>(x3f::Pauses::productProbePause).count() +
        (paced ? double(paths.size()) * std::chrono::duration<double>(timing.afterEachFile).count() : 0.0);
    std::printf("%d %ld %ld %.4f %.4f\n", observer.removed.load(), maxRssKiB(), currentRssKiB(), took.count(),
                specified);
    return observer.removed.load() == int(paths.size()) ? 0 : 1;
}

struct PeakMemory {
    long startKiB = 0; // the process before the conversion
    long peakKiB = 0;
};

// The median of `runs` children, each converting a fresh copy of `master`.
std::optional<PeakMemory> measurePeakMemory(const fs::path &master, const fs::path &photo, int runs)
{
    const Scratch &folder = scratch();
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::vector<PeakMemory> samples;
    for (int i = 0; i < runs; ++i) {
        folder.reset();
        fs::copy_file(master, photo, fs::copy_options::overwrite_existing);
        fs::remove(fs::path(photo).replace_extension("old"));
        const std::string command = "'" + self.string() + "' --convert-once '" + photo.string() + "'";
        FILE *child = ::popen(command.c_str(), "r");
        if (!child)
            return std::nullopt;
        int result = 0;
        PeakMemory sample;
        const int fields = std::fscanf(child, "%d %ld %ld", &result, &sample.startKiB, &sample.peakKiB);
        if (::pclose(child) != 0 || fields != 3 || result != x3f::toInt(x3f::ConversionResult::Corrected))
            return std::nullopt;
        samples.push_back(sample);
    }
    std::sort(samples.begin(), samples.end(), [](auto &a, auto &b) { return a.peakKiB < b.peakKiB; });
    return samples[samples.size() / 2];
}

// ---------------------------------------------------------------------------
// The summary

// Keeps every repetition's time per iteration and its counters so that the
// summary can quote medians, whatever aggregates the flags ask for.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                _seconds[name].push_back(seconds);
                for (const auto &[counter, value] : run.counters)
                    _counters[name][counter].push_back(value.value);
            } else if (run.aggregate_name == "median") {
                _reportedMedian[name] = seconds;
                for (const auto &[counter, value] : run.counters)
                    _reportedCounters[name][counter] = value.value;
            }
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
        return median(found->second);
    }

    std::optional<double> medianCounter(const std::string &name, const std::string &counter) const
    {
        const auto found = _counters.find(name);
        if (found != _counters.end()) {
            const auto values = found->second.find(counter);
            if (values != found->second.end() && !values->second.empty())
                return median(values->second);
        }
        const auto reported = _reportedCounters.find(name);
        if (reported == _reportedCounters.end())
            return std::nullopt;
        const auto value = reported->second.find(counter);
        if (value == reported->second.end())
            return std::nullopt;
        return value->second;
    }

private:
    std::map<std::string, std::vector<double>> _seconds;
    std::map<std::string, double> _reportedMedian;
    std::map<std::string, std::map<std::string, std::vector<double>>> _counters;
    std::map<std::string, std::map<std::string, double>> _reportedCounters;
};

// Which file system the scratch folder (TMPDIR, or /tmp) is on: the figures
// of the disk benchmarks hold for that one only.
std::string scratchFileSystem()
{
    struct statfs info {};
    const std::string folder = scratch().photos().string();
    if (::statfs(folder.c_str(), &info) != 0)
        return folder;
    std::string type;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994: type = "tmpfs"; break;
    case 0xEF53: type = "ext2/3/4"; break;
    case 0x58465342: type = "xfs"; break;
    case 0x9123683E: type = "btrfs"; break;
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
        type = hex;
    }
    }
    return type + " (" + folder + ")";
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

void printSummary(const SummaryReporter &reporter, const std::optional<PeakMemory> &memory,
                  const std::optional<PeakMemory> &bombMemory)
{
    std::printf("\nSummary (medians; file services: %s; scratch folder on %s)\n", fileServicesName,
                scratchFileSystem().c_str());
    const double fileMiB = double(conversionFileBytes) / double(MiB);
    const auto ms = [](double seconds) { return seconds * 1e3; };

    const auto yardstick = reporter.medianSeconds("BM_Memrchr");
    for (std::size_t w = 0; w < std::size(searchWays); ++w) {
        for (std::size_t i = 0; i < searchClassCount; ++i) {
            const struct {
                std::string benchmark;
                const char *what;
            } searches[] = {{exifBenchmarkName(i, w), "Exif signature"},
                            {directoryBenchmarkName(i, w), "Section directory"}};
            for (const auto &search : searches) {
                const auto seconds = reporter.medianSeconds(search.benchmark);
                if (!seconds || !yardstick)
                    continue;
                const double GiB = 1024.0 * 1024.0 * 1024.0;
                const double ratio = *yardstick / *seconds;
                const bool targeted = searchWays[w].way == SearchWay::OneThread;
                std::printf("%s search, %s, 64 MiB of %s: %.2f GiB/s; memrchr %.2f GiB/s; ratio %.2f%s%s\n",
                            search.what, searchWays[w].what, searchClasses[i].what,
                            double(searchBufferBytes) / *seconds / GiB, double(searchBufferBytes) / *yardstick / GiB,
                            ratio, targeted ? " (target >= 0.5): " : "", targeted ? verdict(ratio >= 0.5) : "");
            }
        }
    }

    const auto product = reporter.medianSeconds("BM_ConvertProduct");
    const auto floor = reporter.medianSeconds("BM_Floor");
    const auto stdlib = reporter.medianSeconds("BM_StandardLibrarySynced");
    if (product && floor) {
        const double ratio = *product / *floor;
        std::printf("Correcting a 40 MiB file, backup on, pauses off: %.1f ms; floor %.1f ms; "
                    "ratio %.2f (target <= 1.25): %s\n",
                    ms(*product), ms(*floor), ratio, verdict(ratio <= 1.25));
    }
    if (product && stdlib)
        std::printf("    standard-library I/O with the same syncs: %.1f ms; product / that %.2f\n", ms(*stdlib),
                    *product / *stdlib);

    const auto check = reporter.medianSeconds("BM_CheckOnlyProduct");
    const auto read = reporter.medianSeconds("BM_ReadIntoMemory");
    if (check && read) {
        const double ratio = *check / *read;
        std::printf("Checking a 40 MiB file that needs nothing: %.1f ms; reading it into memory %.1f ms; "
                    "ratio %.2f (target <= 3): %s\n",
                    ms(*check), ms(*read), ratio, verdict(ratio <= 3));
    }

    const auto withoutDirectory = reporter.medianSeconds("BM_CheckWithoutDirectoryProduct");
    const auto readOneGiB = reporter.medianSeconds("BM_ReadOneGiBIntoMemory");
    if (withoutDirectory && readOneGiB) {
        const double ratio = *withoutDirectory / *readOneGiB;
        std::printf("Checking a 1 GiB file without a section directory: %.0f ms; reading it into memory %.0f ms; "
                    "ratio %.2f (target <= 2): %s\n",
                    ms(*withoutDirectory), ms(*readOneGiB), ratio, verdict(ratio <= 2));
    }

    if (memory) {
        const double peak = double(memory->peakKiB) / 1024;
        std::printf("Peak memory correcting the 40 MiB file: %.1f MiB (%.1f MiB before the conversion); "
                    "target <= %.0f MiB (file + 16 MiB): %s\n",
                    peak, double(memory->startKiB) / 1024, fileMiB + 16, verdict(peak <= fileMiB + 16));
    } else {
        std::printf("Peak memory correcting the 40 MiB file: the measuring child failed\n");
    }
    if (bombMemory) {
        const double bombMiB = double(bombFileBytes) / double(MiB);
        const double peak = double(bombMemory->peakKiB) / 1024;
        std::printf("Peak memory correcting the 50 MiB property-table bomb: %.1f MiB (%.1f MiB before); "
                    "target <= %.0f MiB (2 x file + 64 MiB): %s\n",
                    peak, double(bombMemory->startKiB) / 1024, 2 * bombMiB + 64, verdict(peak <= 2 * bombMiB + 64));
    } else {
        std::printf("Peak memory correcting the property-table bomb: the measuring child failed\n");
    }

    const double specifiedUs = double(x3f::Pauses::productProbePause.count());
    const auto pause = reporter.medianCounter("BM_ProbePause", "median_us");
    const auto shortest = reporter.medianCounter("BM_ProbePause", "shortest_us");
    const auto defaultPause = reporter.medianCounter("BM_ProbePauseDefaultSlack", "median_us");
    if (pause) {
        std::printf("Probe pause, specified %.0f us: median %.1f us (shortest %.1f us), ratio %.3f "
                    "(target <= 1.1): %s\n",
                    specifiedUs, *pause, shortest.value_or(0), *pause / specifiedUs,
                    verdict(*pause / specifiedUs <= 1.1 && shortest.value_or(0) >= specifiedUs));
    }
    if (defaultPause)
        std::printf("    with the default timer slack: median %.1f us, ratio %.3f\n", *defaultPause,
                    *defaultPause / specifiedUs);

    if (const auto small = reporter.medianSeconds("BM_CommandLineRunOfSmallFiles"))
        std::printf("Command line, %d small files, backup on: %.0f ms, %.2f ms per file\n", smallFileCount,
                    ms(*small), ms(*small) / smallFileCount);

    const auto window = reporter.medianSeconds("BM_WindowRun");
    const auto specified = reporter.medianCounter("BM_WindowRun", "specified_s");
    const auto probes = reporter.medianCounter("BM_WindowRun", "probe_pauses_per_file");
    if (window && specified) {
        std::printf("Window run, %d camera-shaped files with every pause (%.0f probe pauses a file): %.0f ms; "
                    "specified pauses %.0f ms; ratio %.3f\n",
                    windowRunFileCount, probes.value_or(0), ms(*window), ms(*specified), *window / *specified);
    }
}

} // namespace

// A file that needs correcting, `bytes` long, or as small as the builder
// makes one.
int writeFixture(const char *path, const char *bytes, bool cameraLayout)
{
    char *end = nullptr;
    const unsigned long long size = std::strtoull(bytes, &end, 10);
    if (end == bytes || *end != '\0')
        return 2;
    // The camera layout is the builder's camera-like file: the preview, then
    // the raw data in its own section, the CAMF section and the properties.
    const X3FBuilder builder = cameraLayout ? X3FBuilder::fromCamera() : X3FBuilder::needingCorrection();
    X3FBuilder bare = builder;
    bare.rawDataBytes = 0;
    if (size != 0 && (size < bare.build().bytes.size() || size > (std::uint64_t(1) << 30)))
        return 2;
    const X3FBuilder sized = size == 0 ? builder : sizedTo(builder, std::size_t(size));
    sized.write(path);
    return size == 0 || fs::file_size(path) == size ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--convert-once") == 0)
        return convertOnce(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--window-run-once") == 0) {
        const bool unpaced = std::strcmp(argv[2], "--unpaced") == 0;
        return windowRunOnce(std::vector<std::string>(argv + 2 + unpaced, argv + argc), !unpaced);
    }
    if ((argc == 4 || (argc == 5 && std::strcmp(argv[4], "camera") == 0))
        && std::strcmp(argv[1], "--write-fixture") == 0)
        return writeFixture(argv[2], argv[3], argc == 5);

    // Interleaved at random unless the flags say otherwise, so that a slow
    // spell of the machine does not fall on one benchmark alone.
    std::vector<char *> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(arguments.begin(), arguments.end(), [](const char *a) {
            return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
        }))
        arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    registerSearchBenchmarks();
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    try {
        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const Scratch &folder = scratch();
        const auto memory = measurePeakMemory(folder.master(), folder.photo(), 3);
        const auto bombMemory = measurePeakMemory(folder.bombMaster(), folder.bomb(), 3);
        printSummary(reporter, memory, bombMemory);
        benchmark::Shutdown();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "x3f_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
