/*
 * Checks that TMurmurHash3Stream::AddSideBySide, which feeds up to MaxSideBySide streams at once,
 * leaves each stream with the same value MurmurHash3 gives for that stream's whole input in one
 * call. It does this for every lane width the processor supports, with each input fed in two
 * pieces.
 */
#include "engine/MurmurHash.h"

#include "tests/support/TempTree.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TTempTree;

TEST(MurmurHashSideBySide, EachStreamGetsWhatItWouldGetOnItsOwnInEveryWayTheProcessorRuns)
{
    // One to eight streams (vectors of four and eight lanes, full and padded), pieces of every
    // length modulo 4 and modulo a whole round of 16 bytes, and streams that carry an
    // incomplete block from an earlier piece (which go one by one).
    for (const TMurmurLanes way : {mlPlain, mlSse41, mlAvx2, mlAvx512}) {
        // Lane widths this processor cannot run are skipped.
        if (!MurmurLanesAvailable(way)) {
            continue;
        }
        for (std::size_t count = 1; count <= TMurmurHash3Stream::MaxSideBySide; ++count) {
            // A 6-byte first piece leaves 2 bytes of an incomplete 4-byte block for the second
            // piece to finish.
            for (const std::size_t first : {0u, 4u, 6u, 4096u}) {
                // The second lengths cover every remainder modulo 4, plus lengths past one 16-byte
                // round.
                for (const std::size_t second : {0u, 1u, 2u, 3u, 4u, 20u, 4099u, 65536u}) {
                    SCOPED_TRACE(testing::Message()
                        << "way " << int(way) << ", " << count << " streams, pieces of " << first
                        << " and " << second);
                    std::vector<std::vector<std::uint8_t>> inputs;
                    // Seed 32768 matches the seed passed to MurmurHash3 in the comparison below.
                    std::vector<TMurmurHash3Stream> streams(count, TMurmurHash3Stream(32768));
                    std::vector<TMurmurHash3Stream*> pointers;
                    std::vector<const void*> firsts;
                    std::vector<const void*> seconds;
                    for (std::size_t i = 0; i < count; ++i) {
                        // Each stream gets different bytes (content seed i + 1), so a lane mix-up
                        // changes a value.
                        inputs.push_back(TTempTree::MakeContent(
                            std::int64_t(first + second), std::uint32_t(i + 1)));
                        pointers.push_back(&streams[i]);
                    }
                    for (std::size_t i = 0; i < count; ++i) {
                        firsts.push_back(inputs[i].data());
                        // The second piece starts right where the first one ended.
                        seconds.push_back(inputs[i].data() + first);
                    }
                    TMurmurHash3Stream::AddSideBySide(
                        pointers.data(), firsts.data(), count, first, way);
                    TMurmurHash3Stream::AddSideBySide(
                        pointers.data(), seconds.data(), count, second, way);
                    for (std::size_t i = 0; i < count; ++i) {
                        EXPECT_EQ(streams[i].Value(),
                            MurmurHash3(inputs[i].data(), std::uint32_t(first + second), 32768))
                            << "stream " << i;
                    }
                }
            }
        }
    }
    // The implementation chosen at run time must be one the processor supports.
    EXPECT_TRUE(MurmurLanesAvailable(MurmurLanesImplementation()));
}
