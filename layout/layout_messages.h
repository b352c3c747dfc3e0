#pragma once
// The texts of LayoutError: what the importer says when a file is not in the
// exporter layout in a way that the line rules alone cannot survive. They are
// kept together so that they read alike and can be extended in one place.

#include <cstdint>
#include <string>

#include "layout/layout_lines.h"

namespace mesharo {

// A material block, or a list with rows, before the first "appearance DEF"
// line: there is no part yet that could receive it. The text names no
// command, as the window shows it too; the converter adds its own hint.
std::string BeforeFirstPartText(LayoutBlock block);

// A gzip-compressed file where only the exact importer may read (--strict):
// the exporter writes plain text.
std::string CompressedFileText();

// A coordIndex list whose most recent point (or vector) list was read for
// another part, or that has none before it.
std::string NoListOfItsOwnText(LayoutBlock list);

// A corner index outside the most recent point list.
std::string CornerOutOfRangeText(int32_t index, int32_t rows);

// A first-corner index outside the most recent vector list (the normal of a
// triangle is the one at its first corner).
std::string NormalOutOfRangeText(int32_t index, int32_t rows);

// A line as long as the importer holds or longer (LineReader::kLongestLine): no line
// of the layout comes near it, and holding it would take the memory of a
// file of any size.
std::string LineTooLongText();

// A counter that would pass the 32-bit range of the part record.
std::string TooManyRowsText(LayoutBlock list);
std::string TooManyPartsText();

}  // namespace mesharo
