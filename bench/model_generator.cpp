#include "bench/model_generator.h"

#include <charconv>
#include <cmath>
#include <random>

namespace mesharo::bench {

namespace {

void appendNumber(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    // Exporters drop trailing zeros; so do we, to keep the text typical.
    char* end = result.ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
        out += '0';
        return;
    }
    out.append(buffer, end);
}

void appendInt(std::string& out, int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendMaterial(std::string& out, std::mt19937& rng) {
    std::uniform_int_distribution<int> channel(0, 100);
    auto c = [&] { return channel(rng) / 100.0; };
    out += "\t\tmaterial Material {\n";
    out += "\t\t\tdiffuseColor ";
    appendNumber(out, c()); out += ' '; appendNumber(out, c()); out += ' '; appendNumber(out, c());
    out += "\n\t\t\tspecularColor 0.5 0.5 0.5\n";
    out += "\t\t\temissiveColor 0 0 0\n";
    out += "\t\t\tambientIntensity 0.2\n";
    out += "\t\t\tshininess 0.1\n";
    out += "\t\t\ttransparency 0\n";
    out += "\t\t}\n";
}

// A w x h grid of quads, each split into two triangles, on a wavy surface.
void appendGeometry(std::string& out, std::mt19937& rng, int64_t triangles, int shape) {
    const int64_t quads = (triangles + 1) / 2;
    int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(quads)));
    if (w < 1) w = 1;
    const int64_t h = (quads + w - 1) / w;
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    const double offset = shape * 3.0;

    out += "\tgeometry IndexedFaceSet {\n\t\tcoord Coordinate {\n\t\t\tpoint [\n";
    const int64_t points = (w + 1) * (h + 1);
    for (int64_t p = 0; p < points; ++p) {
        const double x = static_cast<double>(p % (w + 1)) * 0.37 + offset;
        const double y = static_cast<double>(p / (w + 1)) * 0.41 - 50.0;
        const double z = std::sin(x * 0.1) * 10.0 + jitter(rng);
        out += "\t\t\t\t";
        appendNumber(out, x); out += ' '; appendNumber(out, y); out += ' '; appendNumber(out, z);
        if (p + 1 < points) out += ',';
        out += '\n';
    }
    out += "\t\t\t]\n\t\t}\n\t\tnormal Normal {\n\t\t\tvector [\n";
    for (int64_t p = 0; p < points; ++p) {
        const double x = static_cast<double>(p % (w + 1)) * 0.37 + offset;
        const double slope = std::cos(x * 0.1);
        const double len = std::sqrt(slope * slope + 1.0);
        out += "\t\t\t\t";
        appendNumber(out, -slope / len); out += " 0 "; appendNumber(out, 1.0 / len);
        if (p + 1 < points) out += ',';
        out += '\n';
    }
    out += "\t\t\t]\n\t\t}\n\t\tcoordIndex [\n";
    int64_t written = 0;
    for (int64_t q = 0; q < w * h && written < triangles; ++q) {
        const int64_t a = (q / w) * (w + 1) + q % w, b = a + 1, c = a + w + 2, d = a + w + 1;
        const int64_t rows[2][3] = {{a, b, c}, {c, d, a}};
        for (const auto& row : rows) {
            if (written == triangles) break;
            out += "\t\t\t";
            appendInt(out, row[0]); out += ", "; appendInt(out, row[1]); out += ", "; appendInt(out, row[2]);
            out += ", -1";
            if (++written < triangles) out += ',';
            out += '\n';
        }
    }
    out += "\t\t]\n\t}\n";
}

}  // namespace

std::string GenerateModel(const GeneratorOptions& options) {
    std::mt19937 rng(options.seed);
    std::string out;
    out.reserve(static_cast<std::size_t>(options.parts) * static_cast<std::size_t>(options.trianglesPerPart) * 64 + 4096);
    out += "#VRML V2.0 utf8\n\n";
    int defined = 0;
    for (int shape = 0; shape < options.parts; ++shape) {
        out += "Shape {\n";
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
