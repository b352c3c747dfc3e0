// The C source of --c-source as a C and a C++ compiler take it: warning-free
// under the strictest usual flags, linked against OpenGL, its table and its
// floats exactly what the model holds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>

#include "export/c_source.h"
#include "export/ogl_writer.h"
#include "layout/vrml_import.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "model/nearest_float.h"
#include "programs_support.h"

using namespace programstest;
using namespace mesharo;

namespace {

const char* const kCompileC = "gcc -std=c99 -Wall -Wextra -pedantic -Werror";
const char* const kCompileCxx = "g++ -x c++ -std=c++17 -Wall -Wextra -pedantic -Werror";

// Compiles model.c in `dir` as C99 and as C++.
void expectCompiles(const fs::path& dir) {
    for (const char* compile : {kCompileC, kCompileCxx}) {
        const Outcome built = RunCommand(dir, std::string(compile) + " -c model.c -o model.o");
        EXPECT_EQ(built.status, 0) << compile << "\n" << built.output;
        EXPECT_EQ(built.output, "") << compile;
    }
}

// A program that prints the table: name, triangle count and colour per part.
const char* const kPrintTable = R"(#include <stdio.h>
#include "model.h"
int main(void)
{
    const mesharo_part *p;
    for (p = mesharo_parts; p->name; ++p) printf("%s|%lu|%lu\n", p->name, p->triangle_count, p->color);
    return (int)(p - mesharo_parts) != MESHARO_PART_COUNT;
}
)";

TModel awkwardModel() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0.0, -0.0, 0.1, 1e300,      -1e300,      4.9e-324,          1e-40, 3.4028235677973366e38,
                             inf, -inf, nan, 16777217.0, -123.456789, 1.0000000596046448};
    TModel model;
    for (int k = 0; k < 4; ++k) {
        TDetail part;
        part.Name = k == 3 ? "" : "Деталь";  // three of the same name, one empty
        const size_t triangles = k == 1 ? 0 : std::size(values);
        for (size_t t = 0; t < triangles; ++t) {
            auto v = [&](size_t i) { return values[(t + i + static_cast<size_t>(k)) % std::size(values)]; };
            part.Normals.push_back({v(0), v(1), v(2)});
            part.VertexA.push_back({v(3), v(4), v(5)});
            part.VertexB.push_back({v(6), v(7), v(8)});
            part.VertexC.push_back({v(9), v(10), v(11)});
        }
        part.TriangleCount = static_cast<int32_t>(triangles);
        if (k != 2) {  // part 2 has no material
            part.Diffuse = {TRGBA{0.8, 0.2, k == 0 ? inf : 0.5, 1}};
            part.Specular = {TRGBA{1e-45, -0.0, 1e39, 1}};
            part.Emission = {TRGBA{0, 0, 0, 1}};
            part.Ambient = {TRGBA{0.2, 0.2, 0.2, 1}};
            part.Shininess = {0.2f};
            part.Transparency = {std::numeric_limits<float>::quiet_NaN()};
        }
        model.Details.push_back(part);
    }
    model.DetailCount = 4;
    return model;
}

// The floats of every part as the compiled program holds them, in hex, one
// line per part: the program includes model.c, whose arrays are static.
std::string floatDumper(const std::vector<std::string>& ids, const TModel& model) {
    std::string c =
        "#include <stdio.h>\n#include <string.h>\n#include \"model.c\"\n"
        "static void dump(const float *f, unsigned long n)\n{\n    unsigned long i;\n"
        "    for (i = 0; i < n; ++i) {\n        unsigned int bits;\n"
        "        memcpy(&bits, &f[i], sizeof bits);\n        printf(\"%08x \", bits);\n    }\n"
        "    printf(\"\\n\");\n}\nint main(void)\n{\n";
    for (size_t k = 0; k < ids.size(); ++k) {
        if (CompleteTriangles(model.Details[k]) == 0) {
            c += "    printf(\"\\n\");\n";
            continue;
        }
        c += "    dump(mesharo_vertices_" + ids[k] + ", sizeof mesharo_vertices_" + ids[k] + " / sizeof(float));\n";
    }
    return c + "    return 0;\n}\n";
}

}  // namespace

// The converter's output for a model with a Cyrillic name: compiles as C99
// and as C++, links against OpenGL, and its table names every part.
TEST(CSourceCompile, ConverterOutputCompilesAndLinks) {
    const ScratchFolder dir;
    const Outcome converted = RunCommand(dir, std::string("'") + MESHARO_CONVERT + "' '" + MESHARO_EXAMPLES +
                                                  "/two-parts.wrl' --c-source model.c --name 0=Корпус");
    ASSERT_EQ(converted.status, 0) << converted.output;
    expectCompiles(dir);
    WriteFile(dir / "table.c", kPrintTable);
    const Outcome linked = RunCommand(dir, std::string(kCompileC) + " table.c model.c -lGL -o table && ./table");
    ASSERT_EQ(linked.status, 0) << linked.output;

    TModel model;
    ImportVrml(model, std::string(MESHARO_EXAMPLES) + "/two-parts.wrl");
    NameDetails(model);
    model.Details[0].Name = "Корпус";
    std::string expected;
    for (const TDetail& part : model.Details) {
        expected += part.Name + "|" + std::to_string(part.TriangleCount) + "|" + std::to_string(part.Color) + "\n";
    }
    EXPECT_EQ(linked.output, expected);
}

// Names that repeat or are empty, a part without triangles, one without a
// material, and values of every kind (infinities, NaN, denormals, doubles
// past the float range): the source still compiles warning-free both ways,
// and each float in it is the one the view draws, bit for bit.
TEST(CSourceCompile, AwkwardModelKeepsEveryFloat) {
    const ScratchFolder dir;
    const TModel model = awkwardModel();
    const CSourceFiles files = MakeCSource(model, "model.h");
    WriteFile(dir / "model.c", files.source);
    WriteFile(dir / "model.h", files.header);
    expectCompiles(dir);
    const std::vector<std::string> ids = PartIdentifiers(model);
    EXPECT_EQ(ids, (std::vector<std::string>{"detal", "detal_2", "detal_3", "part"}));
    WriteFile(dir / "dump.c", floatDumper(ids, model));
    const Outcome dumped = RunCommand(dir, std::string(kCompileC) + " dump.c -lGL -o dump && ./dump");
    ASSERT_EQ(dumped.status, 0) << dumped.output;

    std::istringstream lines(dumped.output);
    for (const TDetail& part : model.Details) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream words(line);
        const size_t count = CompleteTriangles(part);
        for (size_t t = 0; t < count; ++t) {
            for (const TVec3* corner : {&part.VertexA[t], &part.VertexB[t], &part.VertexC[t]}) {
                for (const double d :
                     {part.Normals[t].x, part.Normals[t].y, part.Normals[t].z, corner->x, corner->y, corner->z}) {
                    std::string word;
                    ASSERT_TRUE(words >> word);
                    const auto bits = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
                    const float want = NearestFloat(d);
                    if (std::isnan(want)) {
                        EXPECT_TRUE(std::isnan(std::bit_cast<float>(bits))) << word;
                    } else {
                        EXPECT_EQ(bits, std::bit_cast<uint32_t>(want)) << "for " << d;
                    }
                }
            }
        }
        std::string extra;
        EXPECT_FALSE(words >> extra) << "more floats than triangles";
    }
}

// A model without parts still gives a table (of the end entry only).
TEST(CSourceCompile, EmptyModel) {
    const ScratchFolder dir;
    const CSourceFiles files = MakeCSource(TModel{}, "model.h");
    WriteFile(dir / "model.c", files.source);
    WriteFile(dir / "model.h", files.header);
    expectCompiles(dir);
    WriteFile(dir / "table.c", kPrintTable);
    const Outcome linked = RunCommand(dir, std::string(kCompileC) + " table.c model.c -lGL -o table && ./table");
    EXPECT_EQ(linked.status, 0) << linked.output;
    EXPECT_EQ(linked.output, "");
}

// Every form of the source compiles warning-free as C99 and as C++ for the
// awkward model too: indexed, with its numbers in a blob, and both.
TEST(CSourceCompile, EveryFormCompilesBothWays) {
    const TModel model = awkwardModel();
    for (const bool indexed : {false, true}) {
        for (const bool blob : {false, true}) {
            if (!indexed && !blob) continue;  // the form of the other cases
            SCOPED_TRACE(std::string(indexed ? "indexed" : "as they are") + (blob ? ", from a blob" : ""));
            const ScratchFolder dir;
            CSourceOptions options;
            options.indexed = indexed;
            if (blob) options.blob_file = (dir / "model.c.bin").string();
            const CSourceFiles files = MakeCSource(model, "model.h", options);
            EXPECT_EQ(files.header, MakeCSource(model, "model.h").header) << "the header does not change";
            EXPECT_EQ(files.blob.empty(), !blob);
            WriteFile(dir / "model.c", files.source);
            WriteFile(dir / "model.h", files.header);
            WriteFile(dir / "model.c.bin", files.blob);
            expectCompiles(dir);
        }
    }
    CSourceOptions quoted;
    quoted.blob_file = "a\"b.bin";
    EXPECT_THROW(MakeCSource(model, "model.h", quoted), MesharoError);
}

// Two models converted with two prefixes, one of them indexed and from a
// blob, link into one C99 program under the strictest usual flags, headers
// of the same name included: no symbol, type, macro or guard is shared.
TEST(CSourceCompile, TwoModelsWithTwoPrefixesLinkIntoOneProgram) {
    const ScratchFolder dir;
    const std::string input = std::string(MESHARO_EXAMPLES) + "/two-parts.wrl";
    fs::create_directory(dir / "board");
    fs::create_directory(dir / "lid");
    const Outcome board = RunCommand(
        dir, "'" + std::string(MESHARO_CONVERT) + "' '" + input + "' --c-source board/model.c --c-prefix board_");
    ASSERT_EQ(board.status, 0) << board.output;
    const Outcome lid = RunCommand(dir, "'" + std::string(MESHARO_CONVERT) + "' '" + input +
                                            "' --c-source lid/model.c --c-prefix lid_ --c-indexed --c-blob --scale 2"
                                            " --name 0=Крышка");
    ASSERT_EQ(lid.status, 0) << lid.output;
    EXPECT_TRUE(fs::exists(dir / "lid" / "model.c.bin"));
    WriteFile(dir / "main.c", R"(#include <stdio.h>
#include "board/model.h"
#include "lid/model.h"
int main(void)
{
    const board_part *b;
    const lid_part *l;
    for (b = board_parts; b->name; ++b) printf("board %s %lu\n", b->name, b->triangle_count);
    for (l = lid_parts; l->name; ++l) printf("lid %s %lu\n", l->name, l->triangle_count);
    board_draw_name0();
    lid_draw_kryshka();
    return BOARD_PART_COUNT + LID_PART_COUNT == 4 ? 0 : 1;
}
)");
    // Without a current GL context the draw calls do nothing (libGL's
    // dispatch has no context to send them to): the program runs its tables.
    const Outcome linked = RunCommand(
        dir, std::string(kCompileC) + " -c main.c && " + kCompileC + " -c board/model.c -o board.o && " + kCompileC +
                 " -c lid/model.c -o lid.o && gcc main.o board.o lid.o -lGL -o program && ./program && "
                 "nm -g --defined-only program");
    ASSERT_EQ(linked.status, 0) << linked.output;
    for (const char* symbol :
         {"board_parts", "lid_parts", "board_draw_name0", "lid_draw_kryshka", "lid_triangles_name1"}) {
        EXPECT_NE(linked.output.find(symbol), std::string::npos) << symbol;
    }
    EXPECT_EQ(linked.output.find(" mesharo_"), std::string::npos) << "no symbol keeps the default prefix";
    EXPECT_EQ(linked.output.substr(0, linked.output.find("\n0")),
              "board Name0 3\nboard Name1 4\nlid Крышка 3\nlid Name1 4");
}
