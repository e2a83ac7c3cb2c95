// The OBJ reader: polygons become triangles in the game's left-handed world, with the
// file's normals and uvs or flat normals, and bad files say where they are wrong.
#include <gtest/gtest.h>

#include "platform/media/obj_reader.h"

namespace {

TEST(ObjReader, TurnsAQuadIntoTwoClockwiseTrianglesMirroredInZ) {
    // A square in the file's xz plane, counter-clockwise seen from +y (its front).
    const char* text = "v 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nvt 0 0\nvt 1 1\nf 1 2 3 -1\n";
    engine::Mesh m;
    std::string error;
    ASSERT_TRUE(engine::ParseObj(text, "square.obj", m, error)) << error;
    ASSERT_EQ(m.indices.size(), 6u);
    EXPECT_EQ(m.vertices[2].z, 1);  // z mirrored
    for (const engine::Vector3& n : m.normals) {
        EXPECT_NEAR(n.y, 1, 1e-6);  // still facing up
    }
    // Clockwise seen from the front in a left-handed world: (b - a) x (c - a) points to it.
    const engine::Vector3 a = m.vertices[m.indices[0]], b = m.vertices[m.indices[1]],
                          c = m.vertices[m.indices[2]];
    EXPECT_GT(engine::Dot(engine::Cross(b - a, c - a), {0, 1, 0}), 0);
}

TEST(ObjReader, SharesCornersAndKeepsTheFilesNormalsAndUvs) {
    const char* text =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.5 0.25\nvn 0 0 1\n"
        "f 1/1/1 2/1/1 3/1/1\nf 2/1/1 4/1/1 3/1/1\n";
    engine::Mesh m;
    std::string error;
    ASSERT_TRUE(engine::ParseObj(text, "two.obj", m, error)) << error;
    EXPECT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.indices.size(), 6u);
    EXPECT_FLOAT_EQ(m.normals[0].z, -1);
    EXPECT_FLOAT_EQ(m.uvs[3].y, 0.25f);
}

TEST(ObjReader, ReadsColouredPositionsAndLeavesPlainFilesWithoutColours) {
    const char* coloured = "v 0 0 0 0.5 0.25 1\nv 1 0 0\nv 0 1 0 0 0 0\nf 1 2 3\n";
    engine::Mesh m;
    std::string error;
    ASSERT_TRUE(engine::ParseObj(coloured, "shade.obj", m, error)) << error;
    ASSERT_EQ(m.colors.size(), 3u);
    EXPECT_EQ(m.colors[0], (engine::Color{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(m.colors[1], (engine::Color{1, 1, 1, 1}));  // a position without one is white
    EXPECT_EQ(m.colors[2], (engine::Color{0, 0, 0, 1}));
    ASSERT_TRUE(engine::ParseObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "plain.obj", m, error));
    EXPECT_TRUE(m.colors.empty());
}

TEST(ObjReader, BadFilesNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"v 0 0\n", "bad.obj:1: expected three numbers"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "bad.obj:3: a face needs three corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", "bad.obj:4: bad face corner"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n", "bad.obj:4: bad face corner"},
        {"# nothing\n", "bad.obj: no faces"},
        {"v 0 0 0 1 1\n", "bad.obj:1: expected three numbers of colour"},
        {"v 0 0 0 1 2 1\n", "bad.obj:1: a colour runs from 0 to 1"},
    };
    for (auto [text, expected] : cases) {
        engine::Mesh m;
        std::string error;
        EXPECT_FALSE(engine::ParseObj(text, "bad.obj", m, error)) << text;
        EXPECT_EQ(error, expected);
    }
}

// Corner indices are whole numbers read exactly and checked against what the file has read
// so far: one past the end, a number that would wrap round 32 bits (4294967297 is not 1) or
// overflow a signed int (-2147483649) is a bad corner, never another vertex.
TEST(ObjReader, CornerIndicesAreRangeChecked) {
    // Three positions, one uv, one normal; the third corner of the face is the case.
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nvn 0 0 1\nf 1 2 ";
    const struct {
        const char* corner;
        bool ok;
    } cases[] = {
        {"3", true},
        {"-1", true},
        {"3/1", true},
        {"3/1/1", true},
        {"3//1", true},
        {"-1/-1/-1", true},
        {"4", false},
        {"-4", false},
        {"0", false},
        {"-0", false},
        {"4294967297", false},
        {"4294967299", false},
        {"-4294967295", false},
        {"-2147483649", false},
        {"2147483651", false},
        {"18446744073709551619", false},
        {"99999999999999999999999999", false},
        {"+3", false},
        {"--1", false},
        {"3/2", false},
        {"3//2", false},
        {"3/1/1/1", false},
        {"3/x", false},
        {"/1/1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner);
        engine::Mesh m;
        std::string error;
        ASSERT_EQ(engine::ParseObj(head + c.corner + "\n", "corners.obj", m, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, "corners.obj:6: bad face corner");
            continue;
        }
        // The corner is the third position, (0, 1, 0).
        ASSERT_EQ(m.vertices.size(), 3u);
        EXPECT_EQ(m.vertices[2], (engine::Vector3{0, 1, 0}));
    }
}

}  // namespace
