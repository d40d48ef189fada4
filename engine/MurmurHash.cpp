#include "engine/MurmurHash.h"

#include "platform/Cpu.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PAIRLOOM_MURMUR_VECTORS 1
#endif

namespace {

constexpr std::uint32_t C1 = 0xCC9E2D51u;
constexpr std::uint32_t C2 = 0x1B873593u;

// Reads four bytes at any address as a little-endian word, whatever the host's order.
std::uint32_t LoadLittleEndian32(const std::uint8_t* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap32(word);
    }
    return word;
}

std::uint32_t MixBlock(std::uint32_t k)
{
    k *= C1;
    k = std::rotl(k, 15);
    k *= C2;
    return k;
}

std::uint32_t FinalMix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Mixes blockCount 4-byte blocks into the running hash.
std::uint32_t MixBlocks(std::uint32_t h, const std::uint8_t* bytes, std::size_t blockCount)
{
    for (std::size_t i = 0; i < blockCount; ++i) {
        h ^= MixBlock(LoadLittleEndian32(bytes + i * 4));
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    return h;
}

// Mixes blockCount blocks of each of Lanes inputs into its running hash, the lanes side by
// side in one loop.
template<std::size_t Lanes>
void MixBlocksSideBySide(
    std::uint32_t* hashes, const std::uint8_t* const* bytes, std::size_t blockCount)
{
    std::uint32_t h[Lanes];
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        h[lane] = hashes[lane];
    }
    for (std::size_t i = 0; i < blockCount; ++i) {
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            h[lane] ^= MixBlock(LoadLittleEndian32(bytes[lane] + i * 4));
            h[lane] = std::rotl(h[lane], 13);
            h[lane] = h[lane] * 5 + 0xE6546B64u;
        }
    }
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        hashes[lane] = h[lane];
    }
}

// Up to four lanes in general-purpose registers.
void MixPlain(std::uint32_t* hashes, const std::uint8_t* const* bytes, std::size_t lanes,
    std::size_t blockCount)
{
    switch (lanes) {
    case 1:
        hashes[0] = MixBlocks(hashes[0], bytes[0], blockCount);
        break;
    case 2:
        MixBlocksSideBySide<2>(hashes, bytes, blockCount);
        break;
    case 3:
        MixBlocksSideBySide<3>(hashes, bytes, blockCount);
        break;
    default:
        MixBlocksSideBySide<4>(hashes, bytes, blockCount);
        break;
    }
}

#ifdef PAIRLOOM_MURMUR_VECTORS

// The vector forms: lane i of the inputs in element i of a register. A round takes 16 bytes
// of each lane, loaded whole and transposed so that each register holds one block of every
// lane, and makes four steps. The hash's own step h * 5 + c is taken as (h << 2) + (h + c),
// whose two halves go at once.

template<int Bits>
__attribute__((target("sse4.1"))) inline __m128i Rotl128Shifts(__m128i x)
{
    return _mm_or_si128(_mm_slli_epi32(x, Bits), _mm_srli_epi32(x, 32 - Bits));
}

template<int Bits>
__attribute__((target("avx512f,avx512vl"))) inline __m128i Rotl128Avx512(__m128i x)
{
    return _mm_rol_epi32(x, Bits);
}

template<int Bits>
__attribute__((target("avx2"))) inline __m256i Rotl256Shifts(__m256i x)
{
    return _mm256_or_si256(_mm256_slli_epi32(x, Bits), _mm256_srli_epi32(x, 32 - Bits));
}

template<int Bits>
__attribute__((target("avx512f,avx512vl"))) inline __m256i Rotl256Avx512(__m256i x)
{
    return _mm256_rol_epi32(x, Bits);
}

// Four registers of four lanes' 16 bytes each become four registers of one block of each
// lane: rows[k] holds lane k's blocks, blocks[j] block j of every lane.
__attribute__((target("sse4.1"))) inline void Transpose4(const __m128i* rows, __m128i* blocks)
{
    const __m128i low01 = _mm_unpacklo_epi32(rows[0], rows[1]);
    const __m128i low23 = _mm_unpacklo_epi32(rows[2], rows[3]);
    const __m128i high01 = _mm_unpackhi_epi32(rows[0], rows[1]);
    const __m128i high23 = _mm_unpackhi_epi32(rows[2], rows[3]);
    blocks[0] = _mm_unpacklo_epi64(low01, low23);
    blocks[1] = _mm_unpackhi_epi64(low01, low23);
    blocks[2] = _mm_unpacklo_epi64(high01, high23);
    blocks[3] = _mm_unpackhi_epi64(high01, high23);
}

// The same for eight lanes: lane k's 16 bytes in the low half of rows[k % 4] for k < 4, in the
// high half for k >= 4, so that the transposition works within each half.
__attribute__((target("avx2"))) inline void Transpose8(const __m256i* rows, __m256i* blocks)
{
    const __m256i low01 = _mm256_unpacklo_epi32(rows[0], rows[1]);
    const __m256i low23 = _mm256_unpacklo_epi32(rows[2], rows[3]);
    const __m256i high01 = _mm256_unpackhi_epi32(rows[0], rows[1]);
    const __m256i high23 = _mm256_unpackhi_epi32(rows[2], rows[3]);
    blocks[0] = _mm256_unpacklo_epi64(low01, low23);
    blocks[1] = _mm256_unpackhi_epi64(low01, low23);
    blocks[2] = _mm256_unpacklo_epi64(high01, high23);
    blocks[3] = _mm256_unpackhi_epi64(high01, high23);
}

__attribute__((target("sse4.1"))) inline __m128i Load128(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("avx2"))) inline __m256i Load256(
    const std::uint8_t* low, const std::uint8_t* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(low)), Load128(high), 1);
}

// A kernel: rounds rounds of as many lanes as Vector has elements, the hashes in and out
// through hashes. Stamped out once for each instruction set, whose target the functions it
// calls share.
#define PAIRLOOM_MURMUR_KERNEL(Name, Target, Vector, Set1, LoadHashes, StoreHashes, LoadRow,       \
    Transpose, Multiply, Xor, Add, ShiftLeft, Rotl)                                                \
    __attribute__((target(Target))) void Name(                                                     \
        std::uint32_t* hashes, const std::uint8_t* const* bytes, std::size_t rounds)               \
    {                                                                                              \
        const Vector c1 = Set1(int(C1));                                                           \
        const Vector c2 = Set1(int(C2));                                                           \
        const Vector c3 = Set1(int(0xE6546B64u));                                                  \
        Vector h = LoadHashes(reinterpret_cast<const Vector*>(hashes));                            \
        for (std::size_t round = 0; round < rounds; ++round) {                                     \
            Vector rows[4];                                                                        \
            for (std::size_t row = 0; row < 4; ++row) {                                            \
                rows[row] = LoadRow(bytes, row, round * 16);                                       \
            }                                                                                      \
            Vector blocks[4];                                                                      \
            Transpose(rows, blocks);                                                               \
            for (const Vector block : blocks) {                                                    \
                Vector k = Multiply(block, c1);                                                    \
                k = Rotl<15>(k);                                                                   \
                k = Multiply(k, c2);                                                               \
                h = Rotl<13>(Xor(h, k));                                                           \
                h = Add(ShiftLeft(h, 2), Add(h, c3));                                              \
            }                                                                                      \
        }                                                                                          \
        StoreHashes(reinterpret_cast<Vector*>(hashes), h);                                         \
    }

__attribute__((target("sse4.1"))) inline __m128i Row4(
    const std::uint8_t* const* bytes, std::size_t row, std::size_t at)
{
    return Load128(bytes[row] + at);
}

__attribute__((target("avx2"))) inline __m256i Row8(
    const std::uint8_t* const* bytes, std::size_t row, std::size_t at)
{
    return Load256(bytes[row] + at, bytes[row + 4] + at);
}

PAIRLOOM_MURMUR_KERNEL(FourLanesSse41, "sse4.1", __m128i, _mm_set1_epi32, _mm_loadu_si128,
    _mm_storeu_si128, Row4, Transpose4, _mm_mullo_epi32, _mm_xor_si128, _mm_add_epi32,
    _mm_slli_epi32, Rotl128Shifts)
PAIRLOOM_MURMUR_KERNEL(FourLanesAvx2, "avx2", __m128i, _mm_set1_epi32, _mm_loadu_si128,
    _mm_storeu_si128, Row4, Transpose4, _mm_mullo_epi32, _mm_xor_si128, _mm_add_epi32,
    _mm_slli_epi32, Rotl128Shifts)
PAIRLOOM_MURMUR_KERNEL(FourLanesAvx512, "avx512f,avx512vl", __m128i, _mm_set1_epi32,
    _mm_loadu_si128, _mm_storeu_si128, Row4, Transpose4, _mm_mullo_epi32, _mm_xor_si128,
    _mm_add_epi32, _mm_slli_epi32, Rotl128Avx512)
PAIRLOOM_MURMUR_KERNEL(EightLanesAvx2, "avx2", __m256i, _mm256_set1_epi32, _mm256_loadu_si256,
    _mm256_storeu_si256, Row8, Transpose8, _mm256_mullo_epi32, _mm256_xor_si256, _mm256_add_epi32,
    _mm256_slli_epi32, Rotl256Shifts)
PAIRLOOM_MURMUR_KERNEL(EightLanesAvx512, "avx512f,avx512vl", __m256i, _mm256_set1_epi32,
    _mm256_loadu_si256, _mm256_storeu_si256, Row8, Transpose8, _mm256_mullo_epi32, _mm256_xor_si256,
    _mm256_add_epi32, _mm256_slli_epi32, Rotl256Avx512)

#undef PAIRLOOM_MURMUR_KERNEL

using TKernel = void (*)(std::uint32_t*, const std::uint8_t* const*, std::size_t);

// Runs a kernel of width lanes on the given lanes (fewer lanes are padded with copies of the
// first, whose hashes are dropped), then the blocks after the last whole round lane by lane.
void MixVector(TKernel kernel, std::size_t width, std::uint32_t* hashes,
    const std::uint8_t* const* bytes, std::size_t lanes, std::size_t blockCount)
{
    std::uint32_t wide[8];
    const std::uint8_t* wideBytes[8];
    for (std::size_t lane = 0; lane < width; ++lane) {
        const std::size_t from = lane < lanes ? lane : 0;
        wide[lane] = hashes[from];
        wideBytes[lane] = bytes[from];
    }
    const std::size_t rounds = blockCount / 4;
    kernel(wide, wideBytes, rounds);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        hashes[lane] = MixBlocks(wide[lane], bytes[lane] + rounds * 16, blockCount - rounds * 4);
    }
}

#endif

// Mixes blockCount blocks of each of the lanes (1 to 8) into its hash, the way given.
void MixLanes(TMurmurLanes how, std::uint32_t* hashes, const std::uint8_t* const* bytes,
    std::size_t lanes, std::size_t blockCount)
{
    // Two streams interleave as fast in general-purpose registers as in a half-empty vector.
#ifdef PAIRLOOM_MURMUR_VECTORS
    const bool plain = how == mlPlain || lanes <= 2;
#else
    const bool plain = true;
#endif
    if (plain) {
        for (std::size_t first = 0; first < lanes; first += 4) {
            MixPlain(
                hashes + first, bytes + first, std::min<std::size_t>(4, lanes - first), blockCount);
        }
        return;
    }
#ifdef PAIRLOOM_MURMUR_VECTORS
    if (how == mlSse41) {
        MixVector(&FourLanesSse41, 4, hashes, bytes, std::min<std::size_t>(4, lanes), blockCount);
        if (lanes > 4) {
            MixLanes(how, hashes + 4, bytes + 4, lanes - 4, blockCount);
        }
        return;
    }
    const bool avx512 = how == mlAvx512;
    if (lanes <= 4) {
        MixVector(avx512 ? &FourLanesAvx512 : &FourLanesAvx2, 4, hashes, bytes, lanes, blockCount);
    } else {
        MixVector(
            avx512 ? &EightLanesAvx512 : &EightLanesAvx2, 8, hashes, bytes, lanes, blockCount);
    }
#endif
}

TMurmurLanes ChooseLanes()
{
    for (const TMurmurLanes lanes : {mlAvx512, mlAvx2, mlSse41}) {
        if (MurmurLanesAvailable(lanes)) {
            return lanes;
        }
    }
    return mlPlain;
}

} // namespace

std::uint32_t MurmurHash3(const void* data, std::uint32_t length, std::uint32_t seed)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t h = seed;

    const std::uint32_t blockCount = length / 4;
    h = MixBlocks(h, bytes, blockCount);

    const std::uint8_t* tail = bytes + std::size_t(blockCount) * 4;
    std::uint32_t k = 0;
    switch (length & 3u) {
    case 3:
        k ^= std::uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= std::uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= MixBlock(k);
        break;
    default:
        break;
    }

    h ^= length;
    return FinalMix(h);
}

void TMurmurHash3Stream::Add(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    FLength += std::uint32_t(length);
    // Complete a block begun by the previous piece.
    while (FTailCount != 0 && length != 0) {
        FTail |= std::uint32_t(*bytes) << (8 * FTailCount);
        ++bytes;
        --length;
        if (++FTailCount == 4) {
            FHash ^= MixBlock(FTail);
            FHash = std::rotl(FHash, 13);
            FHash = FHash * 5 + 0xE6546B64u;
            FTail = 0;
            FTailCount = 0;
        }
    }
    const std::size_t blockCount = length / 4;
    FHash = MixBlocks(FHash, bytes, blockCount);
    bytes += blockCount * 4;
    for (std::size_t i = 0; i < length % 4; ++i) {
        FTail |= std::uint32_t(bytes[i]) << (8 * FTailCount);
        ++FTailCount;
    }
}

std::uint32_t TMurmurHash3Stream::Value() const
{
    std::uint32_t h = FHash;
    if (FTailCount != 0) {
        h ^= MixBlock(FTail);
    }
    h ^= FLength;
    return FinalMix(h);
}

bool MurmurLanesAvailable(TMurmurLanes lanes)
{
    switch (lanes) {
    case mlPlain:
        return true;
#ifdef PAIRLOOM_MURMUR_VECTORS
    case mlSse41:
        return platform::HasSse41();
    case mlAvx2:
        return platform::HasAvx2();
    case mlAvx512:
        return platform::HasAvx512Vl();
#endif
    default:
        return false;
    }
}

TMurmurLanes MurmurLanesImplementation()
{
    // Chosen once, by whichever thread gets here first; the others wait for that choice.
    static const TMurmurLanes chosen = ChooseLanes();
    return chosen;
}

void TMurmurHash3Stream::AddSideBySide(TMurmurHash3Stream* const* streams, const void* const* data,
    std::size_t count, std::size_t length)
{
    AddSideBySide(streams, data, count, length, MurmurLanesImplementation());
}

void TMurmurHash3Stream::AddSideBySide(TMurmurHash3Stream* const* streams, const void* const* data,
    std::size_t count, std::size_t length, TMurmurLanes lanes)
{
    bool aligned = count >= 2 && count <= MaxSideBySide;
    for (std::size_t lane = 0; aligned && lane < count; ++lane) {
        aligned = streams[lane]->FTailCount == 0;
    }
    if (!aligned) {
        for (std::size_t lane = 0; lane < count; ++lane) {
            streams[lane]->Add(data[lane], length);
        }
        return;
    }
    // Whole blocks side by side; the last 0 to 3 bytes of each through Add.
    std::uint32_t hashes[MaxSideBySide] = {};
    const std::uint8_t* bytes[MaxSideBySide] = {};
    for (std::size_t lane = 0; lane < count; ++lane) {
        hashes[lane] = streams[lane]->FHash;
        bytes[lane] = static_cast<const std::uint8_t*>(data[lane]);
    }
    const std::size_t blockCount = length / 4;
    MixLanes(lanes, hashes, bytes, count, blockCount);
    for (std::size_t lane = 0; lane < count; ++lane) {
        TMurmurHash3Stream& stream = *streams[lane];
        stream.FHash = hashes[lane];
        stream.FLength += std::uint32_t(blockCount * 4);
        stream.Add(bytes[lane] + blockCount * 4, length % 4);
    }
}
