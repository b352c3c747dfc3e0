/*
 * Builds synthetic VRML97 scenes as one string in memory, in a flat exporter layout or as nested
 * general VRML97. Both generators loop over the parts, define or reuse a material, then append a
 * wavy grid of triangles with its normals. One random engine, seeded from the options, is passed
 * by reference through the colours, the reuse choices and the point jitter. The order of those
 * draws is therefore part of the result: an added or moved draw changes everything after it for
 * the same seed.
 */
#include "bench/model_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

namespace mesharo::bench {

namespace {

// Writes at most four decimals: 0.37 is formatted as 0.3700 and trimmed to 0.37. The fixed format
// with four decimals always has a point, which stops the trimming, so 100.0000 becomes 100 and
// keeps its own zeros.
void appendNumber(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    // Exporters drop trailing zeros; so do we, to keep the text typical.
    char* end = result.ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    // A tiny negative such as -0.00001 rounds to -0.0000 and is trimmed to -0, so it is written as
    // a plain 0.
    if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
        out += '0';
        return;
    }
    out.append(buffer, end);
}

// `value` with `digits` significant digits, as printf's %g writes it.
void appendSignificant(std::string& out, double value, int digits) {
    // No digit count means the four-decimal form. The general form below may switch to an
    // exponent: 0.00001234 with 6 digits gives 1.234e-05.
    if (digits <= 0) return appendNumber(out, value);
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    out.append(buffer, result.ptr);
}

// 24 characters are enough for any int64_t, whose longest form has 20 with the sign, so the
// conversion cannot run out of room.
void appendInt(std::string& out, int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendMaterial(std::string& out, std::mt19937& rng) {
    std::uniform_int_distribution<int> channel(0, 100);
    // Whole hundredths from 0 to 1, so a draw of 37 gives 0.37. Each call takes a fresh draw, and
    // the separate statements below fix their order.
    auto c = [&] { return channel(rng) / 100.0; };
    out += "\t\tmaterial Material {\n";
    out += "\t\t\tdiffuseColor ";
    appendNumber(out, c());
    out += ' ';
    appendNumber(out, c());
    out += ' ';
    appendNumber(out, c());
    out += "\n\t\t\tspecularColor 0.5 0.5 0.5\n";
    out += "\t\t\temissiveColor 0 0 0\n";
    out += "\t\t\tambientIntensity 0.2\n";
    out += "\t\t\tshininess 0.1\n";
    out += "\t\t\ttransparency 0\n";
    out += "\t\t}\n";
}

// A w x h grid of quads, each split into two triangles, on a wavy surface.
// Calls row(a, b, c) for the first `triangles` triangles of a w x h grid of
// quads whose points are numbered row by row, two triangles a quad.
template <typename Row>
void forEachGridTriangle(int64_t w, int64_t h, int64_t triangles, Row row) {
    int64_t written = 0;
    for (int64_t q = 0; q < w * h && written < triangles; ++q) {
        // A row of w quads has w + 1 points, hence the stride. With w = 3, quad 4 lies in row 1,
        // column 1, and gets a = 5, b = 6, c = 10, d = 9. Both triangles share the diagonal from a
        // to c and wind the same way.
        const int64_t a = (q / w) * (w + 1) + q % w, b = a + 1, c = a + w + 2, d = a + w + 1;
        const int64_t rows[2][3] = {{a, b, c}, {c, d, a}};
        for (const auto& r : rows) {
            // An odd count ends after the first half of a quad. This leaves only the inner loop;
            // the outer condition then stops the rest.
            if (written == triangles) break;
            ++written;
            row(r);
        }
    }
}

// Writes one normal for each point, in the same order, and no normalIndex. VRML97 then uses
// coordIndex for the normals too, so the two lists must keep equal length and order.
void appendGeometry(std::string& out, std::mt19937& rng, int64_t triangles, int shape) {
    // Two triangles to a quad, rounded up, on a nearly square grid. 1000 triangles need 500 quads,
    // so w = 22 and h = 23, which gives 506 quads; rounding h up ensures there are enough. All
    // points of the grid are written, even those that the left-over quads alone would use.
    const int64_t quads = (triangles + 1) / 2;
    int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(quads)));
    // Keeps the division below from dividing by zero when there are no quads.
    if (w < 1) w = 1;
    const int64_t h = (quads + w - 1) / w;
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    // Moves each shape 3 units along x. The wave is computed from the moved x, so the shapes also
    // differ in their heights.
    const double offset = shape * 3.0;

    out += "\tgeometry IndexedFaceSet {\n\t\tcoord Coordinate {\n\t\t\tpoint [\n";
    const int64_t points = (w + 1) * (h + 1);
    for (int64_t p = 0; p < points; ++p) {
        const double x = static_cast<double>(p % (w + 1)) * 0.37 + offset;
        const double y = static_cast<double>(p / (w + 1)) * 0.41 - 50.0;
        const double z = std::sin(x * 0.1) * 10.0 + jitter(rng);
        out += "\t\t\t\t";
        appendNumber(out, x);
        out += ' ';
        appendNumber(out, y);
        out += ' ';
        appendNumber(out, z);
        if (p + 1 < points) out += ',';
        out += '\n';
    }
    out += "\t\t\t]\n\t\t}\n\t\tnormal Normal {\n\t\t\tvector [\n";
    for (int64_t p = 0; p < points; ++p) {
        const double x = static_cast<double>(p % (w + 1)) * 0.37 + offset;
        // The derivative of sin(x * 0.1) * 10 is cos(x * 0.1), so the normal is (-slope, 0, 1)
        // scaled to length 1. At x = 0 that is -0.7071 0 0.7071. The jitter is left out of it.
        const double slope = std::cos(x * 0.1);
        const double len = std::sqrt(slope * slope + 1.0);
        out += "\t\t\t\t";
        appendNumber(out, -slope / len);
        out += " 0 ";
        appendNumber(out, 1.0 / len);
        if (p + 1 < points) out += ',';
        out += '\n';
    }
    out += "\t\t\t]\n\t\t}\n\t\tcoordIndex [\n";
    int64_t written = 0;
    forEachGridTriangle(w, h, triangles, [&](const int64_t(&row)[3]) {
        out += "\t\t\t";
        appendInt(out, row[0]);
        out += ", ";
        appendInt(out, row[1]);
        out += ", ";
        appendInt(out, row[2]);
        out += ", -1";
        // The callback gets no position, so this count tells the last face, which takes no comma.
        if (++written < triangles) out += ',';
        out += '\n';
    });
    out += "\t\t]\n\t}\n";
}

// Appends values, `per_line` to a line, separated by ", " and indented.
class RowWriter {
public:
    // Keeps a reference to the string, which callers go on appending to directly between calls.
    // per_line must be at least 1, as it is used as a divisor.
    RowWriter(std::string& out, const char* indent, int per_line)
        : m_out(out), m_indent(indent), m_per_line(per_line) {}
    // Call before writing each item: it puts down what separates it from the one before. With two
    // to a line, the third call ends the line with a comma and indents a new one.
    void item() {
        if (m_count % m_per_line == 0) {
            if (m_count > 0) m_out += ",\n";
            m_out += m_indent;
        } else {
            m_out += ", ";
        }
        ++m_count;
    }
    void finish() { m_out += '\n'; }

private:
    std::string& m_out;
    const char* m_indent;
    int m_per_line;
    int64_t m_count = 0;
};

void appendGeneralShape(std::string& out, std::mt19937& rng, const GeneratorOptions& options, int shape,
                        const std::string& material) {
    const int64_t triangles = options.trianglesPerPart;
    // Hides the namespace's appendNumber inside this function, so that coordinates and normals
    // follow options.digits. The Transform and colour values in GenerateGeneralModel still get
    // four decimals.
    const auto appendNumber = [&options](std::string& to, double value) {
        appendSignificant(to, value, options.digits);
    };
    const int per_line = std::max(1, options.perLine);
    const int64_t quads = (triangles + 1) / 2;
    int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(quads)));
    if (w < 1) w = 1;
    const int64_t h = (quads + w - 1) / w;
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    const char* const in = "\t\t\t\t\t\t\t";  // inside the field's brackets

    out += "\t\t\tShape {\n\t\t\t\tappearance Appearance {\n\t\t\t\t\tmaterial ";
    out += material;
    out += "\n\t\t\t\t}\n\t\t\t\tgeometry IndexedFaceSet {\n\t\t\t\t\tcreaseAngle 0.5\n";
    out += "\t\t\t\t\tcoord Coordinate {\n\t\t\t\t\t\tpoint [\n";
    RowWriter points(out, in, per_line);
    const int64_t count = (w + 1) * (h + 1);
    for (int64_t p = 0; p < count; ++p) {
        const double x = static_cast<double>(p % (w + 1)) * 0.37;
        const double y = static_cast<double>(p / (w + 1)) * 0.41 - 50.0;
        // The shape number shifts the phase of the wave instead of x, because the enclosing
        // Transform places the shape. The slope for the normals below must use the same phase.
        const double z = std::sin(x * 0.1 + shape) * 10.0 + jitter(rng);
        points.item();
        appendNumber(out, x);
        out += ' ';
        appendNumber(out, y);
        out += ' ';
        appendNumber(out, z);
    }
    points.finish();
    // One normal a grid column: the surface only bends along x.
    out += "\t\t\t\t\t\t]\n\t\t\t\t\t}\n\t\t\t\t\tnormal Normal {\n\t\t\t\t\t\tvector [\n";
    RowWriter normals(out, in, per_line);
    for (int64_t column = 0; column <= w; ++column) {
        const double x = static_cast<double>(column) * 0.37;
        const double slope = std::cos(x * 0.1 + shape);
        const double len = std::sqrt(slope * slope + 1.0);
        normals.item();
        appendNumber(out, -slope / len);
        out += " 0 ";
        appendNumber(out, 1.0 / len);
    }
    normals.finish();
    out += "\t\t\t\t\t\t]\n\t\t\t\t\t}\n";
    const auto appendFaces = [&](const char* field, bool columns_only) {
        out += "\t\t\t\t\t";
        out += field;
        out += " [\n";
        RowWriter faces(out, in, per_line);
        forEachGridTriangle(w, h, triangles, [&](const int64_t(&row)[3]) {
            faces.item();
            for (const int64_t index : row) {
                // The remainder turns a point number into its grid column, which is the number of
                // its normal: with w = 3, point 10 is in column 2.
                appendInt(out, columns_only ? index % (w + 1) : index);
                out += ", ";
            }
            out += "-1";
        });
        faces.finish();
        out += "\t\t\t\t\t]\n";
    };
    // Both lists come from the same walk over the grid, so their faces and -1 markers match one
    // for one, as VRML97 requires of normalIndex.
    appendFaces("coordIndex", false);
    appendFaces("normalIndex", true);
    out += "\t\t\t\t}\n\t\t\t}\n";
}

}  // namespace

std::string GenerateGeneralModel(const GeneratorOptions& options) {
    std::mt19937 rng(options.seed);
    std::string out;
    // A rough 80 bytes a triangle, to spare reallocations; a wrong guess costs time or memory, not
    // correctness.
    out.reserve(static_cast<std::size_t>(options.parts) * static_cast<std::size_t>(options.trianglesPerPart) * 80 +
                4096);
    out += "#VRML V2.0 utf8\n# Generated for the benchmarks\n\nDEF Scene Transform {\n\tchildren [\n";
    const int reuse_every = options.reuseEvery > 0 ? options.reuseEvery : 3;
    int defined = 0;
    for (int shape = 0; shape < options.parts; ++shape) {
        out += "\tTransform {\n\t\ttranslation ";
        appendNumber(out, shape * 120.0);
        out += " 0 0\n\t\trotation 0 0 1 ";
        appendNumber(out, 0.05 * shape);
        out += "\n\t\tchildren [\n\t\tTransform {\n\t\t\tscale 1 1 ";
        appendNumber(out, 1.0 + 0.1 * shape);
        out += "\n\t\t\tchildren [\n";
        std::string material;
        // Here the n-th shapes define and the others reuse, the reverse of GenerateModel. With 3,
        // shapes 0, 3 and 6 define Mat0 to Mat2, and shape 4 picks Mat0 or Mat1. Only names
        // already written are drawn, since a USE must follow its DEF.
        if (defined > 0 && shape % reuse_every != 0) {
            material = "USE Mat";
            appendInt(material, std::uniform_int_distribution<int>(0, defined - 1)(rng));
        } else {
            material = "DEF Mat";
            appendInt(material, defined++);
            material += " Material {\n";
            std::uniform_int_distribution<int> channel(0, 100);
            material += "\t\t\t\t\t\tdiffuseColor ";
            for (int k = 0; k < 3; ++k) {
                if (k > 0) material += ' ';
                appendNumber(material, channel(rng) / 100.0);
            }
            material += "\n\t\t\t\t\t\tspecularColor 0.5 0.5 0.5\n\t\t\t\t\t\tshininess 0.1\n\t\t\t\t\t}";
        }
        // Deeper exporters wrap the shape in Transforms of their own.
        for (int k = 2; k < options.nesting; ++k)
            out += "\t\t\tTransform {\n\t\t\ttranslation 0 0 0.5\n\t\t\tchildren [\n";
        appendGeneralShape(out, rng, options, shape, material);
        // Must run as often as the opening loop above to keep the brackets balanced; a nesting of
        // 4 adds two Transforms.
        for (int k = 2; k < options.nesting; ++k) out += "\t\t\t]\n\t\t\t}\n";
        out += "\t\t\t]\n\t\t}\n\t\t]\n\t}\n";
    }
    out += "\t]\n}\n";
    return out;
}

std::string GenerateModel(const GeneratorOptions& options) {
    std::mt19937 rng(options.seed);
    std::string out;
    out.reserve(static_cast<std::size_t>(options.parts) * static_cast<std::size_t>(options.trianglesPerPart) * 64 +
                4096);
    out += "#VRML V2.0 utf8\n\n";
    int defined = 0;
    for (int shape = 0; shape < options.parts; ++shape) {
        out += "Shape {\n";
        // With 3, shapes 2, 5 and 8 reuse. With 1, every shape after the first does, and shape 0
        // still defines because nothing is there to reuse. The name stands for a whole Appearance
        // here, not just a Material.
        if (options.reuseEvery > 0 && defined > 0 && shape % options.reuseEvery == options.reuseEvery - 1) {
            out += "\tappearance USE Mat";
            appendInt(out, std::uniform_int_distribution<int>(0, defined - 1)(rng));
            out += '\n';
        } else {
            out += "\tappearance DEF Mat";
            appendInt(out, defined++);
            out += " Appearance {\n";
            appendMaterial(out, rng);
            out += "\t}\n";
        }
        appendGeometry(out, rng, options.trianglesPerPart, shape);
        out += "}\n";
    }
    return out;
}

}  // namespace mesharo::bench
