/*
 * Builds the JSON text of a model's parts by appending to one string, with layout and indentation
 * written into the literals. SummaryJson walks the parts and leaves each value to a helper that
 * knows its JSON form: numbers, escaped strings, colours and the material block. The helpers add
 * no commas after themselves, so the caller places the separators.
 */
#include "cli/summary.h"

#include <charconv>
#include <cmath>

#include "model/codepage.h"

namespace mesharo {

namespace {

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer can't run out. to_chars writes no terminating zero, hence the append up to
    // result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void appendInteger(std::string& out, long long value) {
    // The longest value, the smallest long long, takes 20 characters with its sign.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// A JSON string of UTF-8 text.
void appendString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    constexpr char kHex[] = "0123456789abcdef";
                    const auto code = static_cast<unsigned char>(c);
                    out += "\\u00";
                    out += kHex[code >> 4];
                    out += kHex[code & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void appendColour(std::string& out, const TRGBA& colour) {
    // The opening bracket serves as the first separator, so the loop needs no special case: 1,
    // 0.5, 0, 1 becomes [1, 0.5, 0, 1].
    const char* separator = "[";
    for (const double channel : {colour.r, colour.g, colour.b, colour.a}) {
        out += separator;
        appendNumber(out, channel);
        separator = ", ";
    }
    out += ']';
}

void appendMaterial(std::string& out, const TDetail& part) {
    // Tested before element 0 of the material lists is read below.
    if (!part.HasMaterial()) {
        out += "null";
        return;
    }
    out += "{\n        \"diffuse\": ";
    appendColour(out, part.Diffuse[0]);
    out += ",\n        \"specular\": ";
    appendColour(out, part.Specular[0]);
    out += ",\n        \"emission\": ";
    appendColour(out, part.Emission[0]);
    out += ",\n        \"ambient\": ";
    appendColour(out, part.Ambient[0]);
    out += ",\n        \"shininess\": ";
    // Widening shows the float's exact value, so a shininess stored as 0.2f appears as
    // 0.20000000298023224.
    appendNumber(out, static_cast<double>(part.Shininess[0]));
    out += ",\n        \"transparency\": ";
    appendNumber(out, static_cast<double>(part.Transparency[0]));
    out += "\n      }";
}

}  // namespace

std::string SummaryJson(const TModel& model) {
    std::string out = "{\n  \"parts\": [";
    for (std::size_t i = 0; i < model.Details.size(); ++i) {
        const TDetail& part = model.Details[i];
        // The comma goes before each part but the first, so none trails after the last.
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n      \"name\": ";
        appendString(out, part.Name);
        out += ",\n      \"defName\": ";
        // appendString copies bytes from 0x80 up unchanged, so its input must already be UTF-8.
        // DefName is converted for that reason, while Name is passed on as it is.
        appendString(out, DecodeWindows1251(part.DefName));
        out += ",\n      \"triangleCount\": ";
        appendInteger(out, part.TriangleCount);
        out += ",\n      \"pointCount\": ";
        appendInteger(out, part.PointCount);
        out += ",\n      \"normalCount\": ";
        appendInteger(out, part.NormalCount);
        out += ",\n      \"color\": ";
        appendInteger(out, part.Color);
        out += ",\n      \"material\": ";
        appendMaterial(out, part);
        out += "\n    }";
    }
    // A model without parts closes the bracket on the same line, giving "parts": [].
    out += model.Details.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace mesharo
