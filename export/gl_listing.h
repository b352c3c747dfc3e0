#pragma once
// The OpenGL call listing: the whole model as text, one gl call per line, the
// text that the window shows after every import and that the converter writes
// with --listing. Readers compare it digit for digit, so every number goes
// through one exact, locale-free rule.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/detail.h"

namespace mesharo {

// The longest text FormatListingNumber can produce ("-" and 18 integer digits,
// ".", 9 decimals); a buffer of this size always suffices.
inline constexpr std::size_t kListingNumberMaxLength = 29;

// Writes `value` in the listing's number format at `out` and returns the end of
// the text (no terminating NUL). The rule:
//  1. the value is taken as held (a float widens to double without change);
//  2. it is rounded to 18 significant digits, to nearest, ties to even;
//  3. those digits are rounded half-up at the 9th decimal, with carry;
//  4. a result without any non-zero digit is "0.000000000" (no minus sign);
//  5. otherwise optional "-", the integer digits (one "0" when the integer
//     part is zero), ".", exactly 9 decimals; places past the 18th
//     significant digit print as "0";
//  6. a magnitude of 10^18 or more after step 2 prints as the significant
//     digits without trailing zeros, "." after the first one when there are
//     more, "E" and the exponent: 1E18, -1.5E19; INF, -INF and NAN.
// Never uses the locale. Most values take an exact integer fast path; the
// rest go through FormatListingNumberExact.
char* FormatListingNumber(char* out, double value);

// The same rule worked digit by digit on std::to_chars' 18-digit scientific
// form. Slower; the reference the fast path is checked against.
char* FormatListingNumberExact(char* out, double value);

// Appends the listing of every part to `out`, part after part in list order,
// each line ended by '\n': per part the six material lines (diffuse,
// specular, emission, ambient, shininess, transparency), then per triangle
// its normal line and its three corner lines. A material list that is empty
// prints its line with zeros; triangles are listed up to the shortest of
// TriangleCount and the four per-triangle lists, so nothing past the end of a
// list is read. Reads the model only; throws nothing but std::bad_alloc (and
// then leaves `out` as it was).
//
// Big models are formatted in pieces on up to `threads` threads (at least
// 4,096 triangles each), joined in order: the text is the same whatever the
// number of threads. The first form uses up to two.
void WriteListing(const TModel& model, std::string& out);
void WriteListing(const TModel& model, std::string& out, unsigned threads);

// The same text handed to `sink` in order, in blocks of up to 1 MiB, on the
// calling thread: for writing a listing to a file without holding all of it.
// Exceptions from `sink` pass through.
void StreamListing(const TModel& model, const std::function<void(const char* data, std::size_t size)>& sink);

// The same with the text formatted on up to `threads` helper threads, range
// after range of 4,096 triangles, while the calling thread hands the ranges
// to `sink` in order (one call per range). At most 32 ranges, some 32 MB of
// text, are held at once whatever the model's size. An exception from `sink`
// or a helper stops the helpers and passes through.
void StreamListing(const TModel& model, const std::function<void(const char* data, std::size_t size)>& sink,
                   unsigned threads);

// The longest line of a listing, without its line end.
inline constexpr std::size_t kListingLineMaxLength = 48 + 4 * (kListingNumberMaxLength + 1) + 16;

// The lines of a model's listing one at a time, each formatted when it is
// asked for: what shows a listing of millions of lines without holding its
// text. Holds the model's address and its parts' line counts: the model must
// stay where it is, its lists unchanged, while lines are taken (rebind() when
// the same content has moved). Part names are not in the listing and may
// change.
class ListingLines {
public:
    explicit ListingLines(const TModel& model);

    std::size_t count() const { return m_firsts.back(); }

    // Writes line `index` (below count()) at `out`, which has room for
    // kListingLineMaxLength bytes, without its '\n'; returns the end.
    char* line(std::size_t index, char* out) const;

    // The same content now lives at `model`.
    void rebind(const TModel& model) { m_model = &model; }

private:
    const TModel* m_model;
    std::vector<std::size_t> m_firsts;  // first line of each part, then the line count
};

}  // namespace mesharo
