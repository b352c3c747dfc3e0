#include "layout/vrml_import.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "io/file_io.h"
#include "layout/layout_lines.h"
#include "layout/layout_messages.h"
#include "layout/line_reader.h"
#include "layout/number_rules.h"
#include "model/errors.h"
#include "model/huge_pages.h"
#include "model/nearest_float.h"

namespace mesharo {

namespace {

// The material columns the import cuts at: 17, 18, 18, 21, 14 and 17.
static_assert(ValueColumn(kMaterialFields[0]) == 17 && ValueColumn(kMaterialFields[1]) == 18 &&
              ValueColumn(kMaterialFields[2]) == 18 && ValueColumn(kMaterialFields[3]) == 21 &&
              ValueColumn(kMaterialFields[4]) == 14 && ValueColumn(kMaterialFields[5]) == 17);

// Index rows are expanded into triangles in batches of this many rows, so the
// rows of a big coordIndex list are never all held at once.
constexpr std::size_t kIndexBatch = 4096;

// The line from 1-based column n to its end; empty when the line is shorter.
std::string_view cutFromColumn(std::string_view line, std::size_t n) {
    return line.size() >= n ? line.substr(n - 1) : std::string_view{};
}

struct Split {
    std::string_view before;
    std::string_view after;
};

// The text before the first `separator` and the text from `skip` characters
// after it. Without a separator the text before is empty (so reading it
// fails with an empty piece) and the rest starts at character `skip`.
Split splitAtFirst(std::string_view text, char separator, std::size_t skip) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return {{}, text.substr(std::min(skip - 1, text.size()))};
    }
    const std::size_t rest = std::min(at + skip, text.size());
    return {text.substr(0, at), text.substr(rest)};
}

struct ThreePieces {
    std::string_view first, second, third;
};

// The three values of a row: the text before the first `separator`, the text
// between it and the next one, and the rest, each separator taking `skip`
// characters (splitAtFirst).
ThreePieces splitThree(std::string_view row, char separator, std::size_t skip) {
    const Split first = splitAtFirst(row, separator, skip);
    const Split rest = splitAtFirst(first.after, separator, skip);
    return {first.before, rest.before, rest.after};
}

// Point and normal rows: four indentation characters, x, one space, y, one
// space, z, and an optional ",".
TVec3 cutPointRow(std::string_view line) {
    std::string_view row = cutFromColumn(line, 5);
    if (!row.empty() && row.back() == ',') row.remove_suffix(1);
    const ThreePieces xyz = splitThree(row, ' ', 1);
    // A braced list is worked from left to right: a bad x is the one named.
    return {ParseNumber(xyz.first), ParseNumber(xyz.second), ParseNumber(xyz.third)};
}

// Index rows: three indentation characters, a, ", ", b, ", ", c, ", -1" and
// an optional ","; the terminator (and that comma) is cut off unexamined.
TIndex3 cutIndexRow(std::string_view line) {
    std::string_view row = cutFromColumn(line, 4);
    const std::size_t drop = (!row.empty() && row.back() == ',') ? 5 : 4;
    row = row.substr(0, row.size() > drop ? row.size() - drop : 0);
    const ThreePieces abc = splitThree(row, ',', 2);
    return {ParseInteger(abc.first), ParseInteger(abc.second), ParseInteger(abc.third)};
}

// The indentation of a row is cut off unexamined, but a line end or a
// carriage return (which the reader drops, moving the columns) in it is no
// indentation: such lines go the full way.
bool plainIndentation(std::string_view indentation) {
    for (const char c : indentation) {
        if (c == '\r' || c == '\n') return false;
    }
    return true;
}

// A point or normal row in the form the exporter writes, taken straight from
// the reader's buffer: four indentation characters, three plain decimals
// (layout/number_rules.h) on single blanks, an optional ",", and the line feed.
// Gives what next() and cutPointRow give for the line. False, with nothing
// read, for a row of any other form or one that the buffer does not hold
// whole: those go the full way.
bool takePlainPointRow(LineReader& reader, std::string_view& line, PlainDecimal (&v)[3]) {
    const std::string_view bytes = reader.buffered();
    if (bytes.size() < 5 || !plainIndentation(bytes.substr(0, 4))) return false;
    const char* const end = bytes.data() + bytes.size();
    const char* p = ScanPlainDecimal(bytes.data() + 4, end, v[0]);
    if (p == nullptr || p == end || *p != ' ') return false;
    p = ScanPlainDecimal(p + 1, end, v[1]);
    if (p == nullptr || p == end || *p != ' ') return false;
    p = ScanPlainDecimal(p + 1, end, v[2]);
    if (p == nullptr || p == end) return false;
    if (*p == ',') {
        if (++p == end) return false;
    }
    return *p == '\n' && reader.takeLine(p, line);
}

// The rows of the most recent point or normal list, each kept as the three
// decimals it was written as, in 12 bytes rather than the 24 of its doubles:
// the lists live beside the growing model, and half of them is a tenth of
// the model. A number is kept as its sign, its count of decimals (0 to 15)
// and its digits (below 2^27 - 1); it gives back the double it was read as
// (PlainDecimalValue), so nothing changes but the memory. A row with a
// number of any other form is kept whole aside, and its packed row points
// there.
class RowStore {
public:
    void clear() {
        packed_.clear();
        exact_.clear();
    }
    std::vector<std::array<uint32_t, 3>>& packed() { return packed_; }

    void push(const PlainDecimal (&v)[3]) {
        const std::array<uint32_t, 3> row = {pack(v[0]), pack(v[1]), pack(v[2])};
        if (row[0] != kAside && row[1] != kAside && row[2] != kAside)
            packed_.push_back(row);
        else
            push(TVec3{PlainDecimalValue(v[0]), PlainDecimalValue(v[1]), PlainDecimalValue(v[2])});
    }
    void push(const TVec3& v) {
        packed_.push_back({kAside, static_cast<uint32_t>(exact_.size()), 0});
        exact_.push_back(v);
    }

    TVec3 operator[](std::size_t k) const {
        const std::array<uint32_t, 3>& row = packed_[k];
        if (row[0] == kAside) return exact_[row[1]];
        return {unpack(row[0]), unpack(row[1]), unpack(row[2])};
    }

private:
    static constexpr uint32_t kDigits = (uint32_t{1} << 27) - 1;  // digits below it; all ones marks a row aside
    static constexpr uint32_t kAside = 0xFFFFFFFFu;

    static uint32_t pack(const PlainDecimal& v) {
        if (v.mantissa >= kDigits || v.decimals > 15) return kAside;
        return (v.negative ? uint32_t{1} << 31 : 0) | static_cast<uint32_t>(v.decimals) << 27 |
               static_cast<uint32_t>(v.mantissa);
    }
    static double unpack(uint32_t word) {
        return PlainDecimalValue({word & kDigits, static_cast<int>((word >> 27) & 15), (word >> 31) != 0});
    }

    std::vector<std::array<uint32_t, 3>> packed_;
    std::vector<TVec3> exact_;
};

// An index row in the form the exporter writes, taken straight from the
// reader's buffer: three indentation characters, three plain integers
// separated by ", ", then ", -1", an optional "," and the line feed. Gives
// what next() and cutIndexRow give for the line; false, with nothing read,
// for any other row.
bool takePlainIndexRow(LineReader& reader, std::string_view& line, TIndex3& t) {
    const std::string_view bytes = reader.buffered();
    if (bytes.size() < 4 || !plainIndentation(bytes.substr(0, 3))) return false;
    const char* const end = bytes.data() + bytes.size();
    const auto separator = [end](const char* at) {
        return at != nullptr && end - at > 2 && at[0] == ',' && at[1] == ' ';
    };
    const char* p = ParsePlainInteger(bytes.data() + 3, end, t.a);
    if (!separator(p)) return false;
    p = ParsePlainInteger(p + 2, end, t.b);
    if (!separator(p)) return false;
    p = ParsePlainInteger(p + 2, end, t.c);
    if (p == nullptr || end - p < 5 || std::memcmp(p, ", -1", 4) != 0) return false;
    p += 4;
    if (*p == ',') {
        if (++p == end) return false;
    }
    return *p == '\n' && reader.takeLine(p, line);
}

// Shortest lines that can hold a row: "    0 0 0" and "   0, 0, 0, -1".
constexpr std::size_t kShortestPointRow = 9;
constexpr std::size_t kShortestIndexRow = 14;

// Makes room for `needed` elements before a list fills, so a big list is
// placed once instead of being copied as it grows. Growing by at least half
// keeps a part with many lists from being copied once per list. The room is
// only a hint: when it cannot be had, the list grows as it fills.
template <class T>
void makeRoom(std::vector<T>& list, int64_t needed) {
    if (needed <= 0 || list.capacity() >= static_cast<std::size_t>(needed)) return;
    const std::size_t grown = std::max(static_cast<std::size_t>(needed), list.capacity() + list.capacity() / 2);
    try {
        list.reserve(HugePageCapacity(grown, sizeof(T)));
    } catch (const std::exception&) {
        return;
    }
    // The page faults of filling a model of a million triangles through
    // 4 KiB pages cost more than reading its numbers. Only the huge pages
    // that the rows counted ahead fill whole: a last one filled in part
    // would hold up to 2 MiB more than the list needs.
    AdviseHugePages(list.data(),
                    std::min(HugePageSpan(list.capacity(), sizeof(T)), static_cast<std::size_t>(needed) * sizeof(T)));
}

// As a list fills, the pages up to the next huge-page boundary, within the
// rows counted ahead (`needed`), are put in place at once (PopulateFront):
// the small pages in front of the first huge page and behind the last, which
// would otherwise fault in one by one. Called every batch of rows, once the
// first batch was good, so a list whose rows fail at once never gets that
// far, and no file of bad rows makes the import hold more than a huge page
// beyond the rows it kept.
template <class T>
void readyFront(std::vector<T>& list, int64_t needed) {
    if (list.capacity() * sizeof(T) < kHugePageWorthy) return;
    const std::size_t until = std::min(list.capacity(), static_cast<std::size_t>(std::max<int64_t>(needed, 0)));
    if (until > list.size()) PopulateFront(list.data() + list.size(), (until - list.size()) * sizeof(T));
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The work state of one import. It lives for one run of the loop and
// belongs to no part.
//
// A store holds the rows of the most recent list of its kind only. The
// triangles of a coordIndex list look up rows of the most recent point and
// vector lists and nothing older, and those lists must have been read for the
// part being filled (checked), so the rows of earlier lists are never needed.
// Row k of the list sits at position k; the part's PointCount and NormalCount
// still run on over all its lists.
struct ImportWork {
    RowStore PointStore;
    RowStore NormalStore;
    std::vector<TIndex3> IndexStore;  // the index rows read and not yet expanded
    int32_t PointRows = 0;
    int32_t NormalRows = 0;
    int32_t IndexRows = 0;
    int32_t pointListPart = 0;   // CurrentDetail when the most recent point list was read
    int32_t normalListPart = 0;  // and the most recent vector list

    // The coordIndex list being read.
    bool indexListOpen = false;
    int32_t indexListPart = 0;
    std::size_t indexListFirst = 0;       // the part's triangles before the list
    int64_t indexListLine = 0;            // its trigger line
    int64_t batchFirstLine = 0;           // line of the first row in IndexStore
    int64_t indexListNeeded = 0;          // the part's triangles if the rows counted ahead are all good
    std::optional<LayoutError> deferred;  // the first triangle that cannot be made
};

class VrmlImporter {
public:
    VrmlImporter(TModel& model, LineReader& reader) : model_(model), reader_(reader) {}

    void Run() {
        // Whatever the import leaves, success or failure, is a new content.
        struct MarkOnExit {
            TModel& model;
            ~MarkOnExit() { MarkChanged(model); }
        } mark{model_};
        MarkChanged(model_);
        model_.Details.clear();
        model_.DetailCount = 0;
        model_.CurrentDetail = 0;
        try {
            while (!reader_.atLoopEnd()) {
                line_ = reader_.next();
                if (IsShapeHeader(line_)) AddPart();
                if (IsReuseLine(line_)) SelectPart();
                if (model_.CurrentDetail == 0) RefuseBeforeFirstPart();
                if (Holds(line_, kMaterialTrigger)) ReadMaterial();
                if (Holds(line_, kPointTrigger)) ReadPointList();
                if (Holds(line_, kVectorTrigger)) ReadNormalList();
                if (Holds(line_, kIndexTrigger)) ReadIndexList();
            }
        } catch (MesharoError& error) {
            if (error.line() == 0) error.setLine(currentLine());
            RestoreAfterFailure();
            throw;
        } catch (...) {
            RestoreAfterFailure();
            throw;
        }
    }

private:
    int currentLine() const { return static_cast<int>(std::min<int64_t>(reader_.lineNumber(), INT_MAX)); }

    TDetail& CurrentPart() { return model_.Details[static_cast<std::size_t>(model_.CurrentDetail - 1)]; }

    // Shape header: a new part whose DefName is the L - 29 characters from column 17.
    void AddPart() {
        if (model_.DetailCount == INT32_MAX) throw LayoutError(TooManyPartsText());
        model_.Details.emplace_back();
        ++model_.DetailCount;
        model_.CurrentDetail = model_.DetailCount;
        TDetail& part = model_.Details.back();
        if (line_.size() > 29) part.DefName.assign(line_.substr(16, line_.size() - 29));
        // The last part of a name is the one a reuse line selects.
        last_part_named_.insert_or_assign(part.DefName, model_.DetailCount);
    }

    // Reuse: the identifier runs from column 17 to the end of the line.
    void SelectPart() {
        const std::string_view name = cutFromColumn(line_, 17);
        const auto found = last_part_named_.find(name);
        if (found != last_part_named_.end()) model_.CurrentDetail = found->second;
    }

    // Three numbers on single blanks; the current line keeps the second and
    // third with the blank between them.
    void ReadThreeNumbers(std::string_view text, double out[3]) {
        const Split first = splitAtFirst(text, ' ', 1);
        out[0] = ParseNumber(first.before);
        line_ = first.after;
        const Split rest = splitAtFirst(line_, ' ', 1);
        out[1] = ParseNumber(rest.before);
        out[2] = ParseNumber(rest.after);
    }

    double ReadOneNumber(std::size_t column) {
        line_ = cutFromColumn(line_, column);
        return ParseNumber(line_);
    }

    // A block that needs a part, before there is one: the file is not in the
    // exporter layout. Until then the tests of a pass leave the line as it
    // is, so the first block the line starts is the one the tests would
    // meet; every block reader below runs with a current part.
    void RefuseBeforeFirstPart() {
        if (const std::optional<LayoutBlock> block = BlockNeedingPart(line_))
            throw NotInLayoutError(BeforeFirstPartText(*block));
    }

    // Six lines by position, starting with the current one; values are stored
    // only when all six have been read.
    void ReadMaterial() {
        TDetail& part = CurrentPart();
        if (part.Diffuse.empty()) part.Diffuse.resize(1);
        if (part.Specular.empty()) part.Specular.resize(1);
        if (part.Emission.empty()) part.Emission.resize(1);
        if (part.Ambient.empty()) part.Ambient.resize(1);
        if (part.Shininess.empty()) part.Shininess.resize(1);
        if (part.Transparency.empty()) part.Transparency.resize(1);

        double diffuse[3], specular[3], emissive[3];
        ReadThreeNumbers(cutFromColumn(line_, ValueColumn(kMaterialFields[0])), diffuse);
        line_ = reader_.next();
        ReadThreeNumbers(cutFromColumn(line_, ValueColumn(kMaterialFields[1])), specular);
        line_ = reader_.next();
        ReadThreeNumbers(cutFromColumn(line_, ValueColumn(kMaterialFields[2])), emissive);
        line_ = reader_.next();
        const double ambient = ReadOneNumber(ValueColumn(kMaterialFields[3]));
        line_ = reader_.next();
        const double shininess = ReadOneNumber(ValueColumn(kMaterialFields[4]));
        line_ = reader_.next();
        const double transparency = ReadOneNumber(ValueColumn(kMaterialFields[5]));

        part.Diffuse[0] = {diffuse[0], diffuse[1], diffuse[2], 1.0};
        part.Specular[0] = {specular[0], specular[1], specular[2], 1.0};
        part.Emission[0] = {emissive[0], emissive[1], emissive[2], 1.0};
        part.Ambient[0] = {ambient, ambient, ambient, 1.0};
        part.Shininess[0] = NearestFloat(shininess);
        part.Transparency[0] = NearestFloat(transparency);
        part.Color = PackColor(diffuse[0], diffuse[1], diffuse[2]);
    }

    void ReadPointList() {
        ReadRows(work_.PointStore, work_.PointRows, &TDetail::PointCount, work_.pointListPart, LayoutBlock::PointList);
    }

    void ReadNormalList() {
        ReadRows(work_.NormalStore, work_.NormalRows, &TDetail::NormalCount, work_.normalListPart,
                 LayoutBlock::VectorList);
    }

    // The list loop for point and normal rows.
    void ReadRows(RowStore& store, int32_t& rows, int32_t TDetail::*counter, int32_t& list_part, LayoutBlock kind) {
        rows = 0;
        store.clear();
        list_part = model_.CurrentDetail;
        if (!ContinuesList(line_)) return;
        TDetail& part = CurrentPart();
        const int64_t needed = reader_.countListRowsAhead(kShortestPointRow);
        makeRoom(store.packed(), needed);
        do {
            PlainDecimal row[3];
            const bool plain = takePlainPointRow(reader_, line_, row);
            if (!plain) line_ = reader_.next();
            if (part.*counter == INT32_MAX) throw LayoutError(TooManyRowsText(kind));
            ++(part.*counter);
            ++rows;
            if (plain)
                store.push(row);
            else
                store.push(cutPointRow(line_));
            if (rows % static_cast<int32_t>(kIndexBatch) == 0) readyFront(store.packed(), needed);
        } while (ContinuesList(line_));
    }

    // The list loop for index rows. Each row counts as a triangle at once;
    // the triangles themselves are appended batch by batch, and a list that
    // fails is taken back whole, so the part looks as if none of its
    // triangles had been appended. Problems with the triangles are reported
    // only when the list has been read to its end, so a bad number in a
    // later row is the error the user sees, as when the rows are all read
    // before any triangle is made.
    void ReadIndexList() {
        work_.IndexRows = 0;
        work_.IndexStore.clear();
        if (!ContinuesList(line_)) return;  // no row: no triangle
        TDetail& part = CurrentPart();
        work_.indexListOpen = true;
        work_.indexListPart = model_.CurrentDetail;
        work_.indexListFirst = part.Normals.size();
        work_.indexListLine = reader_.lineNumber();
        work_.batchFirstLine = reader_.lineNumber() + 1;
        work_.deferred.reset();
        const int64_t needed =
            static_cast<int64_t>(work_.indexListFirst) + reader_.countListRowsAhead(kShortestIndexRow);
        makeRoom(part.Normals, needed);
        makeRoom(part.VertexA, needed);
        makeRoom(part.VertexB, needed);
        makeRoom(part.VertexC, needed);
        work_.indexListNeeded = needed;
        do {
            TIndex3 row;
            const bool plain = takePlainIndexRow(reader_, line_, row);
            if (!plain) line_ = reader_.next();
            if (part.TriangleCount == INT32_MAX) throw LayoutError(TooManyRowsText(LayoutBlock::IndexList));
            ++part.TriangleCount;
            ++work_.IndexRows;
            work_.IndexStore.push_back(plain ? row : cutIndexRow(line_));
            if (work_.IndexStore.size() == kIndexBatch) ExpandTriangles();
        } while (ContinuesList(line_));
        ExpandTriangles();
        if (work_.deferred) throw *work_.deferred;
        work_.indexListOpen = false;
    }

    void Defer(std::string message, int64_t line) {
        work_.deferred.emplace(std::move(message), static_cast<int>(std::min<int64_t>(line, INT_MAX)));
    }

    // Appends the triangles of the index rows in IndexStore to the current
    // part: corners from the most recent point list, the normal from the most
    // recent vector list at the first corner's index.
    void ExpandTriangles() {
        TDetail& part = CurrentPart();
        const std::size_t n = work_.IndexStore.size();
        if (n > 0 && !work_.deferred) {
            if (work_.pointListPart != model_.CurrentDetail) {
                Defer(NoListOfItsOwnText(LayoutBlock::PointList), work_.indexListLine);
            } else if (work_.normalListPart != model_.CurrentDetail) {
                Defer(NoListOfItsOwnText(LayoutBlock::VectorList), work_.indexListLine);
            }
        }
        const int32_t points = work_.PointRows;
        const int32_t normals = work_.NormalRows;
        for (std::size_t k = 0; k < n && !work_.deferred; ++k) {
            const TIndex3 row = work_.IndexStore[k];
            const int64_t line = work_.batchFirstLine + static_cast<int64_t>(k);
            if (row.a < 0 || row.a >= points) {
                Defer(CornerOutOfRangeText(row.a, points), line);
            } else if (row.b < 0 || row.b >= points) {
                Defer(CornerOutOfRangeText(row.b, points), line);
            } else if (row.c < 0 || row.c >= points) {
                Defer(CornerOutOfRangeText(row.c, points), line);
            } else if (row.a >= normals) {
                Defer(NormalOutOfRangeText(row.a, normals), line);
            } else {
                part.Normals.push_back(work_.NormalStore[static_cast<std::size_t>(row.a)]);
                part.VertexA.push_back(work_.PointStore[static_cast<std::size_t>(row.a)]);
                part.VertexB.push_back(work_.PointStore[static_cast<std::size_t>(row.b)]);
                part.VertexC.push_back(work_.PointStore[static_cast<std::size_t>(row.c)]);
            }
        }
        if (!work_.deferred && n > 0) {
            readyFront(part.Normals, work_.indexListNeeded);
            readyFront(part.VertexA, work_.indexListNeeded);
            readyFront(part.VertexB, work_.indexListNeeded);
            readyFront(part.VertexC, work_.indexListNeeded);
        }
        work_.batchFirstLine += static_cast<int64_t>(n);
        work_.IndexStore.clear();
    }

    // After an error: a coordIndex list that was being read is taken back,
    // and every part's TriangleCount is the length of its per-triangle lists
    // again, so no reader runs past a list.
    void RestoreAfterFailure() noexcept {
        if (work_.indexListOpen) {
            TDetail& part = model_.Details[static_cast<std::size_t>(work_.indexListPart - 1)];
            part.Normals.resize(work_.indexListFirst);
            part.VertexA.resize(work_.indexListFirst);
            part.VertexB.resize(work_.indexListFirst);
            part.VertexC.resize(work_.indexListFirst);
            work_.indexListOpen = false;
        }
        for (TDetail& part : model_.Details) part.TriangleCount = static_cast<int32_t>(part.Normals.size());
    }

    TModel& model_;
    LineReader& reader_;
    std::string_view line_;  // the current line
    ImportWork work_;
    std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> last_part_named_;
};

}  // namespace

namespace {

void importOpenFile(TModel& model, InputFile& file, std::size_t block_size, std::size_t longest_line,
                    const ImportProgress& on_block) {
    LineReader reader(file, block_size, longest_line);
    if (on_block) {
        const std::uint64_t size = file.size();
        reader.onBlock([&on_block, size](std::uint64_t done) { on_block(done, size); });
    }
    VrmlImporter(model, reader).Run();
}

// The model is emptied before the file is opened: a file that cannot be
// opened leaves no part.
void importFile(TModel& model, const std::string& path, std::size_t block_size, std::size_t longest_line,
                const ImportProgress& on_block) {
    MarkChanged(model);
    model.Details.clear();
    model.DetailCount = 0;
    model.CurrentDetail = 0;
    InputFile file(path);
    importOpenFile(model, file, block_size, longest_line, on_block);
}

}  // namespace

void ImportVrml(TModel& model, const std::string& path) {
    importFile(model, path, LineReader::kDefaultBlockSize, LineReader::kLongestLine, {});
}

void ImportVrml(TModel& model, const std::string& path, std::size_t block_size) {
    importFile(model, path, block_size, LineReader::kLongestLine, {});
}

void ImportVrml(TModel& model, const std::string& path, std::size_t block_size, std::size_t longest_line) {
    importFile(model, path, block_size, longest_line, {});
}

void ImportVrml(TModel& model, const std::string& path, const ImportProgress& on_block) {
    importFile(model, path, LineReader::kDefaultBlockSize, LineReader::kLongestLine, on_block);
}

void ImportVrml(TModel& model, InputFile& file, const ImportProgress& on_block) {
    importOpenFile(model, file, LineReader::kDefaultBlockSize, LineReader::kLongestLine, on_block);
}

void ImportVrmlText(TModel& model, std::string_view bytes) {
    LineReader reader(bytes);
    VrmlImporter(model, reader).Run();
}

}  // namespace mesharo
