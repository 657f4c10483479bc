#include "core/backward_search.h"
#include "core/exif_reader.h"
#include "core/property_list.h"
#include "core/split_search.h"
#include "tests/support/piece_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace x3f {
namespace {

// The two signatures the program looks for.
constexpr auto exif = exifSignature;
constexpr auto directory = sectionDirectoryMagic;

template <auto pattern>
constexpr std::size_t spanOf()
{
    return pattern.back().offset + 1;
}

// The answer every search must give: the highest candidate, a byte at a
// time, with nothing but the bytes given.
template <auto pattern>
std::optional<std::size_t> reference(const std::vector<std::uint8_t> &bytes)
{
    constexpr std::size_t span = spanOf<pattern>();
    if (bytes.size() < span)
        return std::nullopt;
    for (std::size_t p = bytes.size() - span + 1; p-- > 0;) {
        if (std::all_of(pattern.begin(), pattern.end(), [&](const ByteAt &b) { return bytes[p + b.offset] == b.value; }))
            return p;
    }
    return std::nullopt;
}

// Each way the search can run on this machine: as the program calls it,
// and each width on its own, so that the 16-candidate vectors every
// processor takes are tested where the program would take wider ones.
template <auto pattern>
std::vector<std::pair<std::string, std::function<std::optional<std::size_t>(const std::uint8_t *, std::size_t)>>>
searches()
{
    std::vector<std::pair<std::string, std::function<std::optional<std::size_t>(const std::uint8_t *, std::size_t)>>>
        all{
            {"findLast", [](const std::uint8_t *b, std::size_t end) { return findLast<pattern>(b, end); }},
            {"16 lanes", [](const std::uint8_t *b, std::size_t end) {
                 return backward_search::findLastBy<16, pattern>(b, end);
             }},
            {"32 lanes", [](const std::uint8_t *b, std::size_t end) {
                 return backward_search::findLastBy<32, pattern>(b, end);
             }},
        };
    // And read from a file a piece at a time, as the program reads a large
    // one: pieces of one candidate, which overlap by all but one byte, and
    // of seven, never a multiple of a vector.
    for (const std::size_t piece : {std::size_t(1), std::size_t(7)}) {
        all.push_back({"in pieces of " + std::to_string(piece), [piece](const std::uint8_t *b, std::size_t end) {
                           const std::size_t length = end == 0 ? 0 : end + spanOf<pattern>() - 1;
                           const FileImage image = testing::PieceSource::imageOf({b, b + length});
                           return findLastIn<pattern>(image, 0, end, SearchSplit{piece, 1000, 1});
                       }});
    }
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__AVX2__)
    if (__builtin_cpu_supports("avx2"))
        all.push_back({"AVX2", [](const std::uint8_t *b, std::size_t end) {
                           return backward_search::findLastAvx2<pattern>(b, end);
                       }});
#endif
    return all;
}

// Every search gives the reference's answer on `bytes`, each reading only
// them: the copy ends where the bytes do, so that AddressSanitizer sees a
// read past the end.
template <auto pattern>
void expectSameAnswer(const std::vector<std::uint8_t> &bytes, const std::string &what)
{
    constexpr std::size_t span = spanOf<pattern>();
    const std::vector<std::uint8_t> exact(bytes);
    const std::size_t candidates = exact.size() >= span ? exact.size() - span + 1 : 0;
    const auto expected = reference<pattern>(exact);
    static const auto all = searches<pattern>();
    for (const auto &[name, search] : all)
        ASSERT_EQ(search(exact.data(), candidates), expected) << name << ": " << what << ", length " << exact.size();
}

template <auto pattern>
std::vector<std::uint8_t> signatureBytes()
{
    std::vector<std::uint8_t> bytes(spanOf<pattern>(), 0x5A);
    for (const ByteAt &b : pattern)
        bytes[b.offset] = b.value;
    return bytes;
}

void plant(std::vector<std::uint8_t> &bytes, std::size_t at, const std::vector<std::uint8_t> &signature)
{
    if (at + signature.size() <= bytes.size())
        std::copy(signature.begin(), signature.end(), bytes.begin() + std::ptrdiff_t(at));
}

// Backgrounds a signature is planted in: each is a class of input the
// search must handle, the near misses those a screening search finds
// hardest.
template <auto pattern>
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> backgrounds(std::size_t length)
{
    const auto signature = signatureBytes<pattern>();
    const auto repeat = [length](const std::vector<std::uint8_t> &unit) {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = unit[i % unit.size()];
        return bytes;
    };
    std::vector<std::uint8_t> lastWrong = signature;
    lastWrong.back() ^= 1;
    return {
        {"zeros", std::vector<std::uint8_t>(length, 0)},
        {"FF bytes", std::vector<std::uint8_t>(length, 0xFF)},
        {"the signature without its last byte, repeated",
         repeat(std::vector<std::uint8_t>(signature.begin(), signature.end() - 1))},
        {"the signature with its last byte wrong, repeated", repeat(lastWrong)},
    };
}

template <auto pattern>
void checkEveryPlaceInShortBuffers()
{
    // Every length up to beyond a chunk of four 32-candidate vectors, every
    // place in each, on every background: a match at 0, at L - span (the
    // last candidate), one cut by the end at L - span + 1, and all around
    // the blocks' edges.
    const auto signature = signatureBytes<pattern>();
    for (std::size_t length = 0; length <= 200; ++length) {
        for (const auto &[name, background] : backgrounds<pattern>(length)) {
            expectSameAnswer<pattern>(background, name);
            for (std::size_t at = 0; at < length; ++at) {
                std::vector<std::uint8_t> bytes = background;
                std::copy_n(signature.begin(), std::min(signature.size(), length - at),
                            bytes.begin() + std::ptrdiff_t(at));
                expectSameAnswer<pattern>(bytes, name + ", planted at " + std::to_string(at));
            }
        }
    }
}

TEST(BackwardSearch, AgreesWithAByteAtATimeScanForEveryPlaceInShortBuffers)
{
    checkEveryPlaceInShortBuffers<exif>();
    checkEveryPlaceInShortBuffers<directory>();
}

template <auto pattern>
void checkEveryResidueAndTheHighestOfTwo()
{
    // A longer buffer: a match at every place modulo two chunks, with a
    // second one below it that must not be taken, and near both ends.
    constexpr std::size_t length = 700;
    const auto signature = signatureBytes<pattern>();
    for (const auto &[name, background] : backgrounds<pattern>(length)) {
        for (std::size_t at = 0; at + signature.size() <= length; ++at) {
            std::vector<std::uint8_t> bytes = background;
            plant(bytes, at, signature);
            for (const std::size_t below : {std::size_t(1), signature.size(), std::size_t(64), std::size_t(129)}) {
                std::vector<std::uint8_t> two = bytes;
                if (at >= below)
                    plant(two, at - below, signature);
                expectSameAnswer<pattern>(two, name + ", planted at " + std::to_string(at) + " and " +
                                                   std::to_string(below) + " below");
            }
        }
    }
}

TEST(BackwardSearch, TakesTheHighestMatchAtEveryPlaceAgainstTheVectors)
{
    checkEveryResidueAndTheHighestOfTwo<exif>();
    checkEveryResidueAndTheHighestOfTwo<directory>();
}

template <auto pattern>
void checkOneByteOff()
{
    // The signature with one byte changed, at every place in 300 bytes of
    // zeros: a compared byte changed hides it, an uncompared one does not.
    constexpr std::size_t length = 300;
    const auto signature = signatureBytes<pattern>();
    for (std::size_t changed = 0; changed < signature.size(); ++changed) {
        const bool compared =
            std::any_of(pattern.begin(), pattern.end(), [&](const ByteAt &b) { return b.offset == changed; });
        for (std::size_t at = 0; at + signature.size() <= length; ++at) {
            std::vector<std::uint8_t> bytes(length, 0);
            plant(bytes, at, signature);
            bytes[at + changed] ^= 0x20;
            ASSERT_EQ(reference<pattern>(bytes), compared ? std::nullopt : std::optional<std::size_t>(at));
            expectSameAnswer<pattern>(bytes, "byte " + std::to_string(changed) + " changed, at " + std::to_string(at));
        }
    }
}

TEST(BackwardSearch, FindsNothingWhenOneComparedByteIsOff)
{
    checkOneByteOff<exif>();
    checkOneByteOff<directory>();
}

template <auto pattern>
void checkLongRunsThatPassTheScreen()
{
    // Every candidate passes the two screened bytes (the first and the
    // last) and fails at one between: the screen is left off, and taken up
    // again, and a match is still found wherever it lies, with none below
    // it taken instead.
    auto unit = signatureBytes<pattern>();
    unit[pattern[1].offset] ^= 1;
    constexpr std::size_t length = 40000;
    std::vector<std::uint8_t> background(length);
    for (std::size_t i = 0; i < length; ++i)
        background[i] = unit[i % unit.size()];
    expectSameAnswer<pattern>(background, "no match");
    for (std::size_t at = 0; at + unit.size() <= length; at += 997) {
        std::vector<std::uint8_t> bytes = background;
        plant(bytes, at, signatureBytes<pattern>());
        if (at >= 5000)
            plant(bytes, at - 5000, signatureBytes<pattern>());
        expectSameAnswer<pattern>(bytes, "planted at " + std::to_string(at));
    }
}

TEST(BackwardSearch, FindsTheMatchInLongRunsThatPassTheScreen)
{
    checkLongRunsThatPassTheScreen<exif>();
    checkLongRunsThatPassTheScreen<directory>();
}

template <auto pattern>
int checkRandomCorpus(std::uint32_t seed)
{
    // Bytes mostly drawn from the signature's own, so that overlapping near
    // matches are everywhere, with up to three signatures planted.
    const auto signature = signatureBytes<pattern>();
    std::mt19937 random(seed);
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = random() % 1200;
        std::vector<std::uint8_t> bytes(length);
        for (auto &b : bytes)
            b = random() % 8 == 0 ? std::uint8_t(random()) : signature[random() % signature.size()];
        for (std::uint32_t planted = random() % 4; planted > 0 && length > 0; --planted)
            plant(bytes, random() % length, signature);
        found += reference<pattern>(bytes).has_value();
        expectSameAnswer<pattern>(bytes, "round " + std::to_string(round));
    }
    return found;
}

TEST(BackwardSearch, AgreesWithAByteAtATimeScanOnARandomCorpus)
{
    // Both outcomes must be common for the corpus to test anything.
    for (const int found : {checkRandomCorpus<exif>(20080101), checkRandomCorpus<directory>(19700101)}) {
        EXPECT_GT(found, 1000);
        EXPECT_LT(found, 2900);
    }
}

} // namespace
} // namespace x3f
