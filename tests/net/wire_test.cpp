// The protocol's encodings: packed integers, strings, quantised poses, the batched update,
// and the reader's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cmath>
#include <random>

#include "packages/replication/messages.h"
#include "packages/replication/wire.h"

namespace {
using replication::NetReader;
using replication::NetWriter;
using Bytes = std::vector<uint8_t>;

// Writes the one value into a fresh writer, so the result is its encoding with no message header.
// The reader and update tests below build their input with it, and so depend on the packed forms
// checked first.
Bytes Packed(uint32_t v) {
    NetWriter w;
    w.WritePackedUInt32(v);
    return w.bytes();
}

// A value with its one accepted encoding. Up to 240 the byte is the value itself. Leads 241 to 248
// give 240 + 256 * (lead - 241) + next byte, so {248, 255} is 240 + 1792 + 255 = 2287. Lead 249
// gives 2288 plus two bytes, high byte first. Leads 250 and 251 are followed by the plain value in
// three or four bytes, low byte first: 67824 is 0x0108F0, hence F0 08 01.
struct PackedCase {
    uint32_t value;
    Bytes bytes;
};

// Each form's first and last value, so an off-by-one at any edge shows.
const PackedCase kPacked[] = {
    {0, {0}},
    {240, {240}},
    {241, {241, 1}},
    {2287, {248, 255}},
    {2288, {249, 0, 0}},
    {67823, {249, 255, 255}},
    {67824, {250, 0xF0, 0x08, 0x01}},
    {16777215, {250, 255, 255, 255}},
    {16777216, {251, 0, 0, 0, 1}},
    {357525898, {251, 138, 105, 79, 21}},  // the name command's id
    {0xFFFFFFFF, {251, 255, 255, 255, 255}},
};

TEST(PackedIntegers, EachFormFromItsFirstToItsLastValue) {
    for (const PackedCase& c : kPacked) {
        EXPECT_EQ(Packed(c.value), c.bytes) << c.value;
        NetReader r(c.bytes);
        EXPECT_EQ(r.ReadPackedUInt32(), c.value);
        EXPECT_TRUE(r.Complete()) << c.value << ": " << r.error();
    }
}

// The two-byte form starts counting at 240, so {241, 0} is its one overlong value, and the
// three-byte form starts at 2288 and cannot overlap a shorter one. The forms led by 250 and 251
// hold the value without an offset, so the reader has to compare what it decoded with the range of
// the shorter forms.
TEST(PackedIntegers, OnlyTheShortestFormIsTaken) {
    const Bytes kOverlong[] = {
        {241, 0},                 // 240 in two bytes
        {250, 0xEF, 0x08, 0x01},  // 67823 in four bytes
        {250, 5, 0, 0},           // 5 in four bytes
        {251, 255, 255, 255, 0},  // 16777215 in five bytes
        {251, 7, 0, 0, 0},        // 7 in five bytes
    };
    for (const Bytes& b : kOverlong) {
        NetReader r(b);
        r.ReadPackedUInt32();
        EXPECT_FALSE(r.ok()) << int(b[0]) << " " << int(b[1]);
        EXPECT_NE(r.error().find("overlong"), std::string::npos) << r.error();
    }
}

TEST(PackedIntegers, UnknownLeadBytesAndCutOffFormsAreErrors) {
    for (int lead = 252; lead <= 255; ++lead) {
        // Eight bytes follow the lead, more than the longest known form needs, so the refusal has
        // to come from the lead byte and not from running out of input.
        Bytes b = {static_cast<uint8_t>(lead), 0, 0, 0, 0, 0, 0, 0, 0};
        NetReader r(b);
        r.ReadPackedUInt32();
        EXPECT_FALSE(r.ok()) << lead;
    }
    // Each encoding is cut at every length short of its own, from no bytes at all up to one
    // missing. A failed read must return 0 as well as set the error, so a half-read value never
    // reaches the caller.
    for (const PackedCase& c : kPacked)
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            NetReader r(c.bytes.data(), cut);
            EXPECT_EQ(r.ReadPackedUInt32(), 0u);
            EXPECT_FALSE(r.ok()) << c.value << " cut to " << cut;
        }
}

TEST(Strings, CountInBytesThenTheUtf8) {
    struct Case {
        std::string text;
        Bytes bytes;
    };
    const Case kCases[] = {
        {"", {0, 0}},
        {"Ann", {3, 0, 'A', 'n', 'n'}},
        {"Zoë", {4, 0, 'Z', 'o', 0xC3, 0xAB}},  // three characters, four bytes
        {"Åsa Ñ", {7, 0, 0xC3, 0x85, 's', 'a', ' ', 0xC3, 0x91}},
    };
    for (const Case& c : kCases) {
        NetWriter w;
        w.WriteString(c.text);
        EXPECT_EQ(w.bytes(), c.bytes) << c.text;
        NetReader r(w.bytes());
        EXPECT_EQ(r.ReadString(), c.text);
        EXPECT_TRUE(r.Complete());
    }
}

// The limit is on encoded bytes, 32767 at most, and the two count bytes come on top: 32767 + 2 =
// 32769.
TEST(Strings, FromThirtyTwoThousandSevenHundredAndSixtyEightBytesNeitherWrittenNorRead) {
    NetWriter fits;
    fits.WriteString(std::string(32767, 'a'));
    EXPECT_TRUE(fits.ok());
    EXPECT_EQ(fits.size(), 32769u);

    // 16384 two-byte characters: 32768 bytes, and the message counts characters.
    std::string accented;
    for (int i = 0; i < 16384; ++i)
        accented += "é";
    NetWriter tooLong;
    tooLong.WriteString(accented);
    // The refusal is triggered by the 32768 bytes though its text names 16384 characters. Nothing
    // is left in the writer, not even the count.
    EXPECT_EQ(tooLong.error(), "Serialize(string) too long: 16384");
    EXPECT_EQ(tooLong.size(), 0u);

    for (uint16_t count : {uint16_t{32768}, uint16_t{65535}}) {
        Bytes b = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
        // All the announced bytes are present, so only the size of the count can be the reason for
        // the refusal.
        b.resize(2 + count, 'a');
        NetReader r(b);
        EXPECT_EQ(r.ReadString(), "");
        EXPECT_EQ(r.error(), "ReadString() too long: " + std::to_string(count));
    }
}

TEST(Strings, CountsPastTheEndAndMalformedUtf8AreErrors) {
    const Bytes kBad[] = {
        {5, 0, 'A', 'n', 'n'},           // two bytes short
        {1, 0},                          // the byte is missing
        {2, 0, 0xC3, 0x28},              // a lead byte without its continuation
        {2, 0, 0xC0, 0xAF},              // an overlong '/'
        {3, 0, 0xED, 0xA0, 0x80},        // a UTF-16 surrogate
        {4, 0, 0xF4, 0x90, 0x80, 0x80},  // past U+10FFFF
        {1, 0, 0x80},                    // a lone continuation byte
        {1, 0, 0xFF},
    };
    for (const Bytes& b : kBad) {
        NetReader r(b);
        EXPECT_EQ(r.ReadString(), "");
        // The third byte tells most cases apart; the modulo keeps the index in range for the
        // two-byte input, where it wraps to 0.
        EXPECT_FALSE(r.ok()) << int(b[2 % b.size()]);
    }
}

// Both header fields are 16 bits, low byte first: the length, then the message id. "Ann" takes 2
// count bytes and 3 letters, so the length is 5, which here happens to equal the id.
TEST(Messages, TheLengthIsWhatFollowsTheFourHeaderBytes) {
    NetWriter w;
    w.StartMessage(5);
    w.WriteString("Ann");
    w.FinishMessage();
    EXPECT_EQ(w.bytes(), (Bytes{5, 0, 5, 0, 3, 0, 'A', 'n', 'n'}));

    NetWriter tooLong;
    tooLong.StartMessage(7);
    // Each string is within the string limit, but together they make 3 * 30002 = 90006 bytes, more
    // than a 16-bit length can state.
    for (int i = 0; i < 3; ++i)
        tooLong.WriteString(std::string(30000, 'x'));
    tooLong.FinishMessage();
    EXPECT_FALSE(tooLong.ok());
}

TEST(Reader, DirtyMasksWithUnknownBitsAndBlocksPastTheEnd) {
    for (uint32_t mask : {0u, 1u}) {
        Bytes b = Packed(mask);
        NetReader r(b);
        EXPECT_EQ(r.ReadDirtyMask(1), mask);
        EXPECT_TRUE(r.Complete());
    }
    // With an argument of 1 only the lowest bit is known. A mask of 3 has that bit set too and
    // must still fail, since the reader could not tell what data the other bit stands for.
    for (uint32_t mask : {2u, 3u, 0x80000000u}) {
        Bytes b = Packed(mask);
        NetReader r(b);
        r.ReadDirtyMask(1);
        EXPECT_FALSE(r.ok()) << mask;
    }
    Bytes three = {1, 2, 3};
    NetReader r(three);
    // Asking for four bytes of three must fail both readers: the outer one, and the one handed
    // back, so that code holding only the block notices too.
    NetReader block = r.Take(4);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(block.ok());
}

// The angle between two unit quaternions, in degrees.
double DegreesApart(const float a[4], const float b[4]) {
    // The dot product of unit quaternions is the cosine of half the angle between them, hence the
    // doubling: 0.7071 gives 45, so 90 degrees. The absolute value makes q and -q the same turn,
    // and the cap at 1 keeps a rounding excess from making acos return NaN.
    double dot = 0;
    for (int i = 0; i < 4; ++i)
        dot += static_cast<double>(a[i]) * b[i];
    return 2 * std::acos(std::min(1.0, std::fabs(dot))) * 180 / 3.14159265358979;
}

TEST(Poses, RotationsComeBackWithinASixthOfADegree) {
    const float h = 0.70710678f;
    struct Case {
        const char* what;
        float q[4];
        float expect[4];  // what it stands for, normalised
    };
    const Case kCases[] = {
        {"identity", {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"a quarter turn about y", {0, h, 0, h}, {0, h, 0, h}},
        {"its negation, the same turn", {0, -h, 0, -h}, {0, h, 0, h}},
        {"half a turn about x", {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"any", {0.1f, -0.5f, 0.3f, 0.8f}, {0.1f, -0.5f, 0.3f, 0.8f}},
        {"three times too long", {0.3f, -1.5f, 0.9f, 2.4f}, {0.1f, -0.5f, 0.3f, 0.8f}},
        {"zero, taken as identity", {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"not a number, taken as identity", {NAN, 0, 0, 1}, {0, 0, 0, 1}},
    };
    for (const Case& c : kCases) {
        float expect[4], back[4];
        double length = 0;
        for (float f : c.expect)
            length += static_cast<double>(f) * f;
        // `length` holds the sum of squares, hence the root. The row {0.1, -0.5, 0.3, 0.8} sums to
        // 0.99 and needs this step before its angle can be measured.
        for (int i = 0; i < 4; ++i)
            expect[i] = static_cast<float>(c.expect[i] / std::sqrt(length));
        replication::UnpackRotation(replication::PackRotation(c.q), back);
        EXPECT_LT(DegreesApart(expect, back), 0.15) << c.what;
    }
    // Level (x and z of 0) is kept exactly; the quarter turn of the protocol page's example.
    const float quarter[4] = {0, h, 0, h};
    EXPECT_EQ(replication::PackRotation(quarter), 0x5FF7FFFEu);
    float back[4];
    // These are exact comparisons, without the 0.15 degree allowed above: a zero x or z must not
    // come back as a small tilt.
    replication::UnpackRotation(0x5FF7FFFEu, back);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_EQ(back[2], 0.0f);
}

TEST(Poses, EveryThirtyTwoBitValueIsAUnitRotation) {
    // The fixed seed gives the same 2000 values on each run, so a failing one can be reproduced
    // from the number printed.
    std::mt19937 random(7);
    std::vector<uint32_t> values = {0, 0xFFFFFFFFu, 0x3FFFFFFFu, 0xC0000000u, 0x7FE00000u};
    for (int i = 0; i < 2000; ++i)
        values.push_back(random());
    for (uint32_t v : values) {
        float q[4];
        replication::UnpackRotation(v, q);
        double length = 0;
        for (float f : q) {
            ASSERT_TRUE(std::isfinite(f)) << v;
            length += static_cast<double>(f) * f;
        }
        EXPECT_NEAR(length, 1.0, 1e-5) << v;
    }
}

// Positions round to the nearest step: 0.0078 * 64 is 0.499 and gives 0, 0.0079 * 64 is 0.506 and
// gives 1. The edge is 2^30 - 1, so the difference between two held positions, at most 2^31 - 2,
// still fits a signed 32-bit step. Not a number becomes 0.
TEST(Poses, PositionsInSixtyFourthsOfAMetreHeldAtTheEdge) {
    struct Case {
        float metres;
        int32_t steps;
    };
    const Case kCases[] = {
        {0, 0},       {1.25f, 80}, {-1.0f / 32, -2},    {0.0078f, 0},
        {0.0079f, 1}, {NAN, 0},    {1e30f, 1073741823}, {-INFINITY, -1073741823},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(replication::QuantizePosition(c.metres), c.steps) << c.metres;
    for (int32_t v : {0, -1, 1, -64, 80, 1073741823, -1073741823})
        EXPECT_EQ(replication::UnZigZag(replication::ZigZag(v)), v);
    // Zigzag maps n to 2n, and a negative n to -2n - 1, so small steps of either sign stay small
    // when packed: -2 becomes 3 and 80 becomes 160, one byte each.
    EXPECT_EQ(replication::ZigZag(-2), 3u);
    EXPECT_EQ(replication::ZigZag(80), 160u);
}

TEST(Messages, AnUpdateCarriesObjectsInOrderAsTheProtocolPageShows) {
    // The page's example: net id 9 moved (80, -2, -64) steps and turned a quarter.
    const Bytes kExample = {0x0D, 0x00, 0x07, 0x00, 0x01, 0x09, 0x01, 0x01, 0x08,
                            0x03, 0xA0, 0x03, 0x7F, 0xFE, 0xFF, 0xF7, 0x5F};
    // The block's mask, 3, marks both position and rotation as present. The steps become A0, 03
    // and 7F, and the rotation follows low byte first, 8 bytes in all. The five bytes before it
    // are the object count, net id, block count, component and block size, which makes the
    // header's length of 13.
    Bytes pose = {3};
    for (int32_t step : {80, -2, -64})
        for (uint8_t b : Packed(replication::ZigZag(step)))
            pose.push_back(b);
    for (uint8_t b : {0xFE, 0xFF, 0xF7, 0x5F})
        pose.push_back(b);
    replication::Update update{{{9, {{1, pose}}}}};
    NetWriter w;
    ASSERT_TRUE(replication::WriteMessage(update, w));
    EXPECT_EQ(w.bytes(), kExample);
    replication::Message read;
    std::string error;
    ASSERT_TRUE(replication::ReadMessage(kExample.data(), kExample.size(), read, error)) << error;
    EXPECT_EQ(std::get<replication::Update>(read), update);

    struct Bad {
        replication::Update update;
        const char* error;
    };
    const Bad kBad[] = {
        {{}, "an update of no objects"},
        {{{{9, {{0, {0}}}}, {9, {{1, {0}}}}}}, "update objects out of order"},
        {{{{9, {{0, {0}}}}, {4, {{0, {0}}}}}}, "update objects out of order"},
        {{{{9, {}}}}, "an update of nothing"},
    };
    // What the writer returns is ignored, as the reader is what is tested here. Net ids must
    // strictly rise: 9 followed by 9 is refused just like 9 followed by 4.
    for (const Bad& b : kBad) {
        NetWriter bytes;
        replication::WriteMessage(b.update, bytes);
        replication::Message m;
        std::string why;
        EXPECT_FALSE(replication::ReadMessage(bytes.bytes().data(), bytes.size(), m, why));
        EXPECT_NE(why.find(b.error), std::string::npos) << why;
    }
}

}  // namespace
