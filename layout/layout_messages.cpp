/*
 * Builds the texts of the layout's refusals as strings, putting in the block kind, index or row
 * count it is given; it checks none of these, so the caller decides when a text applies.
 */
#include "layout/layout_messages.h"

namespace mesharo {

namespace {

const char* blockName(LayoutBlock block) {
    switch (block) {
        case LayoutBlock::Material:
            return "Material block";
        case LayoutBlock::PointList:
            return "Point list";
        case LayoutBlock::VectorList:
            return "Vector list";
        case LayoutBlock::IndexList:
            return "coordIndex list";
    }
    // Reached only by a value that is none of the four enumerators. The switch has no default, so
    // a compiler can warn when a new kind lacks a name.
    return "Block";
}

// Anything but VectorList gives "point", so Material and IndexList would too.
const char* listWord(LayoutBlock block) { return block == LayoutBlock::VectorList ? "vector" : "point"; }

// Only exactly 1 takes the singular: 0 gives "0 rows", 1 gives "1 row".
std::string rowsText(int32_t rows) { return std::to_string(rows) + (rows == 1 ? " row" : " rows"); }

}  // namespace

std::string BeforeFirstPartText(LayoutBlock block) {
    return std::string(blockName(block)) +
           " before the first \"appearance DEF\" line: the file is not in the exporter layout";
}

std::string CompressedFileText() { return "gzip-compressed file: the file is not in the exporter layout"; }

std::string NoListOfItsOwnText(LayoutBlock list) {
    const std::string word = listWord(list);
    return "coordIndex list without a " + word + " list of its own part: the most recent " + word +
           " list was read for another part, or there is none";
}

std::string CornerOutOfRangeText(int32_t index, int32_t rows) {
    return "Corner index " + std::to_string(index) + " is out of range: the point list has " + rowsText(rows);
}

std::string NormalOutOfRangeText(int32_t index, int32_t rows) {
    return "First-corner index " + std::to_string(index) + " has no normal: the vector list has " + rowsText(rows);
}

std::string TooManyRowsText(LayoutBlock list) {
    switch (list) {
        case LayoutBlock::PointList:
            return "Too many point rows in one part";
        case LayoutBlock::VectorList:
            return "Too many normal rows in one part";
        // IndexList lands here, as would Material, which has no text of its own.
        default:
            return "Too many triangles in one part";
    }
}

std::string TooManyPartsText() { return "Too many parts"; }

std::string LineTooLongText() { return "Line of 256 MiB or more: the file is not in the exporter layout"; }

}  // namespace mesharo
