#pragma once
// The lines of the exporter layout, defined once for the importer, which
// reads them (layout/vrml_import.h), and for the layout rule, which tells a
// file in the layout from any other (layout/layout_probe.h).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "layout/line_reader.h"

namespace mesharo {

// Shape header and reuse lines: the keyword in columns 2-15.
constexpr std::string_view kShapeHeader = "appearance DEF";
constexpr std::string_view kReuse = "appearance USE";

// Columns 2 to 15 of the line are exactly `word`.
inline bool KeywordAtColumn2(std::string_view line, std::string_view word) {
    return line.size() >= 1 + word.size() && line.substr(1, word.size()) == word;
}

inline bool IsShapeHeader(std::string_view line) { return KeywordAtColumn2(line, kShapeHeader); }
inline bool IsReuseLine(std::string_view line) { return KeywordAtColumn2(line, kReuse); }

inline bool Holds(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// The words that start the importer's blocks anywhere in a line.
constexpr std::string_view kMaterialTrigger = "diffuse";
constexpr std::string_view kPointTrigger = "point";
constexpr std::string_view kVectorTrigger = "vector";
constexpr std::string_view kIndexTrigger = "coordIndex";

// The kinds of block that need a part to go to.
enum class LayoutBlock { Material, PointList, VectorList, IndexList };

// The block a line starts that needs a part to go to: a material block, or
// a list with rows (layout/line_reader.h, ContinuesList), the first of them
// in the order the importer tests a line; none for any other line. Before
// the first part, the importer refuses such a line with NotInLayoutError, and
// the layout rule (layout/layout_probe.h) sends a file whose first such line
// comes before its first shape header to another reader: both ask here.
inline std::optional<LayoutBlock> BlockNeedingPart(std::string_view line) {
    if (Holds(line, kMaterialTrigger)) return LayoutBlock::Material;
    if (!ContinuesList(line)) return std::nullopt;
    if (Holds(line, kPointTrigger)) return LayoutBlock::PointList;
    if (Holds(line, kVectorTrigger)) return LayoutBlock::VectorList;
    if (Holds(line, kIndexTrigger)) return LayoutBlock::IndexList;
    return std::nullopt;
}

inline bool NeedsPart(std::string_view line) { return BlockNeedingPart(line).has_value(); }

// The material block as the exporter writes it: six lines in this order,
// each three indentation characters, the field's name from column 4, one
// blank, and the value or values, which the importer cuts from the column
// after that blank.
constexpr std::array<std::string_view, 6> kMaterialFields = {"diffuseColor",     "specularColor", "emissiveColor",
                                                             "ambientIntensity", "shininess",     "transparency"};

constexpr std::size_t kFieldColumn = 4;

// The 1-based column the importer cuts a field's values from.
constexpr std::size_t ValueColumn(std::string_view field) { return kFieldColumn + field.size() + 1; }

}  // namespace mesharo
