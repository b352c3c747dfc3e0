#include "export/gl_listing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "model/huge_pages.h"

namespace mesharo {

namespace {

constexpr char kZeroText[] = "0.000000000";

char* putText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits `value` has (1 for 0).
int decimalDigits(uint64_t value) {
    int digits = 1;
    for (uint64_t power = 10; digits < 20 && value >= power; power *= 10) ++digits;
    return digits;
}

// The decimal digits of `value` without leading zeros ("0" for 0), written
// from the last pair backwards straight into place.
char* putInteger(char* out, uint64_t value) {
    char* const end = out + decimalDigits(value);
    char* q = end;
    while (value >= 100) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(q - 2, kDigitPairs + 2 * value, 2);
    } else {
        q[-1] = static_cast<char>('0' + value);
    }
    return end;
}

char* putNonFinite(char* out, double value) {
    if (std::isnan(value)) return putText(out, "NAN");
    return putText(out, std::signbit(value) ? "-INF" : "INF");
}

}  // namespace

char* FormatListingNumberExact(char* out, double value) {
    if (!std::isfinite(value)) return putNonFinite(out, value);
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return putText(out, kZeroText);

    // Step 2: 18 significant digits, correctly rounded from the exact binary
    // value with ties to even: d.ddddddddddddddddde±x.
    char sci[40];
    const auto sci_end = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, 17).ptr;
    char digits[18];
    digits[0] = sci[0];
    std::memcpy(digits + 1, sci + 2, 17);
    int exponent = 0;  // value = d.ddd… × 10^exponent
    {
        const char* e = sci + 19;  // 'e'
        const bool negative_exponent = e[1] == '-';
        std::from_chars(e + 2, sci_end, exponent);
        if (negative_exponent) exponent = -exponent;
    }

    char* p = out;
    if (exponent >= 18) {
        // Step 6: exponent form with the significant digits only.
        int count = 18;
        while (count > 1 && digits[count - 1] == '0') --count;
        if (negative) *p++ = '-';
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            p = putText(p, std::string_view(digits + 1, static_cast<std::size_t>(count - 1)));
        }
        *p++ = 'E';
        return putInteger(p, static_cast<uint64_t>(exponent));
    }

    // Step 3 on a digit array of the fixed form: places 10^top down to 10^-9.
    const int top = std::max(exponent, 0);
    const int length = top + 10;  // at most 27
    char fixed[28];
    const int kept = std::min(exponent + 10, 18);  // digits[0 .. kept-1] stand at or above 10^-9
    for (int i = 0; i < length; ++i) {
        const int k = exponent - (top - i);  // index into digits of place 10^(top-i)
        fixed[i] = (k >= 0 && k < kept) ? digits[k] : '0';
    }
    bool round_up = false;
    if (kept >= 0 && kept < 18) round_up = digits[kept] >= '5';
    bool carry_out = false;
    if (round_up) {
        int i = length - 1;
        while (i >= 0 && fixed[i] == '9') fixed[i--] = '0';
        if (i >= 0) {
            ++fixed[i];
        } else {
            carry_out = true;
        }
    }

    // Step 4: nothing left but zeros.
    if (!carry_out && std::all_of(fixed, fixed + length, [](char c) { return c == '0'; })) {
        return putText(out, kZeroText);
    }

    // Step 5.
    if (negative) *p++ = '-';
    if (carry_out) *p++ = '1';
    int first = 0;
    while (!carry_out && first < top && fixed[first] == '0') ++first;
    p = putText(p, std::string_view(fixed + first, static_cast<std::size_t>(top + 1 - first)));
    *p++ = '.';
    return putText(p, std::string_view(fixed + top + 1, 9));
}

namespace {

// 10^(9-E) for the largest decimal exponent E of a value below 2^(53-s),
// indexed by s (E counts as -1 for every value below 1): the scale of the
// margin h around the half-way point, never narrower than the true one.
constexpr std::array<uint64_t, 93> kMarginScale = [] {
    std::array<uint64_t, 93> table{};
    for (int s = 0; s < 93; ++s) {
        int e = -1;  // largest E with 10^E < 2^(53-s)
        if (s < 53) {
            const uint64_t limit = uint64_t{1} << (53 - s);
            uint64_t power = 1;
            while (power * 10 < limit) {
                power *= 10;
                ++e;
            }
            ++e;
        }
        uint64_t scale = 1;
        for (int k = 0; k < 9 - e && k < 19; ++k) scale *= 10;
        table[static_cast<std::size_t>(s)] = scale;
    }
    return table;
}();

// Exactly nine digits of a value below 10^9, leading zeros kept, worked as
// two independent halves.
char* putFraction(char* out, uint32_t value) {
    const uint32_t first = value / 100000000u;
    const uint32_t rest = value % 100000000u;
    const uint32_t high = rest / 10000u, low = rest % 10000u;
    out[0] = static_cast<char>('0' + first);
    std::memcpy(out + 1, kDigitPairs + 2 * (high / 100u), 2);
    std::memcpy(out + 3, kDigitPairs + 2 * (high % 100u), 2);
    std::memcpy(out + 5, kDigitPairs + 2 * (low / 100u), 2);
    std::memcpy(out + 7, kDigitPairs + 2 * (low % 100u), 2);
    return out + 9;
}

}  // namespace

// The fast path works on the exact binary value x = m·2^-s. Scaled by 10^9,
// x·10^9 = I + r/2^s with integer I, and rounding half-up at the 9th decimal
// gives I or I+1 depending on r against 2^(s-1). The rule rounds to 18
// significant digits first; that moves x by at most half a unit of the 18th
// digit, h = 5·10^(E-9) in units of 10^-9 (E = floor(log10 x), bounded from
// above by the binary exponent, which only widens the margin). Since 0.5 of
// that unit is itself an 18-digit value, the first rounding can only change
// the outcome when the fraction lies in [0.5 - h, 0.5); those few values take
// the exact path. Everything below 2^-40 prints as zero, everything from 10^8
// up takes the exact path, so I·2^s fits comfortably in 128 bits.
char* FormatListingNumber(char* out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    constexpr int kBias = 1023;
    if (biased < kBias - 40) return putText(out, kZeroText);                     // |x| < 2^-40, zero and subnormals too
    if (!(std::fabs(value) < 1e8)) return FormatListingNumberExact(out, value);  // big, INF, NAN

    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = kBias + 52 - biased;  // from 26 to 92
    using u128 = unsigned __int128;
    const u128 scaled = static_cast<u128>(mantissa) * 1000000000u;
    const u128 one = static_cast<u128>(1) << shift;
    const u128 half = one >> 1;
    const u128 remainder = scaled & (one - 1);
    const bool up = remainder >= half;
    // Below half but within the margin: the 18-digit rounding decides.
    const bool near_half = (half - remainder) * kMarginScale[static_cast<std::size_t>(shift)] <= 5 * one;
    if (!up & near_half) return FormatListingNumberExact(out, value);
    const uint64_t units = static_cast<uint64_t>(scaled >> shift) + (up ? 1 : 0);  // below 10^17 + 1

    const uint64_t integer = units / 1000000000u;  // at most 10^8
    const auto fraction = static_cast<uint32_t>(units - integer * 1000000000u);
    char* p = out;
    *p = '-';
    p += (bits >> 63) & (units != 0 ? 1 : 0);  // no sign on a value that prints as zero
    p = putInteger(p, integer);
    *p++ = '.';
    return putFraction(p, fraction);
}

namespace {

// The longest line: the longest prefix, four numbers and the tail.
constexpr std::size_t kMaxLine = kListingLineMaxLength;
constexpr std::size_t kMaxTriangle = 4 * (12 + 3 * (kListingNumberMaxLength + 1) + 3);

constexpr std::string_view kColorTail = ",1.000000000);\n";
constexpr std::string_view kValueTail = ");\n";

char* putColorLine(char* p, std::string_view prefix, const std::vector<TRGBA>& list) {
    p = putText(p, prefix);
    const TRGBA c = list.empty() ? TRGBA{} : list[0];
    p = FormatListingNumber(p, c.r);
    *p++ = ',';
    p = FormatListingNumber(p, c.g);
    *p++ = ',';
    p = FormatListingNumber(p, c.b);
    return putText(p, kColorTail);
}

char* putValueLine(char* p, std::string_view prefix, const std::vector<float>& list) {
    p = putText(p, prefix);
    p = FormatListingNumber(p, list.empty() ? 0.0 : static_cast<double>(list[0]));
    return putText(p, kValueTail);
}

char* putVectorLine(char* p, std::string_view prefix, const TVec3& v) {
    p = putText(p, prefix);
    p = FormatListingNumber(p, v.x);
    *p++ = ',';
    p = FormatListingNumber(p, v.y);
    *p++ = ',';
    p = FormatListingNumber(p, v.z);
    return putText(p, kValueTail);
}

char* putMaterial(char* p, const TDetail& part) {
    p = putColorLine(p, "glMaterialfv (GL_FRONT, GL_DIFFUSE, ", part.Diffuse);
    p = putColorLine(p, "glMaterialfv (GL_FRONT, GL_SPECULAR, ", part.Specular);
    p = putColorLine(p, "glMaterialfv (GL_FRONT, GL_EMISSION, ", part.Emission);
    p = putColorLine(p, "glMaterialfv (GL_FRONT, GL_AMBIENT, ", part.Ambient);
    p = putValueLine(p, "glMaterialfv (GL_FRONT, GL_SHININESS, ", part.Shininess);
    return putValueLine(p, "glMaterialfv (GL_FRONT, GL_transparency, ", part.Transparency);
}

char* putTriangle(char* p, const TDetail& part, std::size_t j) {
    p = putVectorLine(p, "glNormal3f(", part.Normals[j]);
    p = putVectorLine(p, "glVertex3f (", part.VertexA[j]);
    p = putVectorLine(p, "glVertex3f (", part.VertexB[j]);
    return putVectorLine(p, "glVertex3f (", part.VertexC[j]);
}

// A place in the listing: part `part`, before its triangle `triangle`. A
// part's material lines go with the range that holds the place
// (part, 0); the end of the listing is (parts.size(), 0).
struct Place {
    std::size_t part = 0, triangle = 0;
};

// The listing of a big model is a few hundred megabytes of fresh memory,
// offered for huge pages before it is written.
void adviseHugePages(const std::string& text) { AdviseHugePages(text.data(), text.capacity()); }

// Appends the text from `from` up to `to` to `text`, writing straight into the
// string's own storage. The storage is sized from an estimate and grown when
// less than one block's worst case remains; the text is cut to length at the
// end.
class RangeWriter {
public:
    explicit RangeWriter(std::string& text) : text_(text), used_(text.size()) {}

    void write(const std::vector<TDetail>& parts, const std::vector<std::size_t>& counts, Place from, Place to,
               std::size_t estimate) {
        grow(used_ + estimate + 6 * kMaxLine);
        for (std::size_t i = from.part; i <= to.part && i < parts.size(); ++i) {
            const std::size_t first = i == from.part ? from.triangle : 0;
            const std::size_t end = i == to.part ? to.triangle : counts[i];
            if (i == to.part && end == 0) break;
            const TDetail& part = parts[i];
            if (first == 0) {
                room(6 * kMaxLine);
                used_ = static_cast<std::size_t>(putMaterial(text_.data() + used_, part) - text_.data());
            }
            for (std::size_t j = first; j < end; ++j) {
                room(kMaxTriangle);
                used_ = static_cast<std::size_t>(putTriangle(text_.data() + used_, part, j) - text_.data());
            }
        }
        text_.resize(used_);
    }

private:
    void room(std::size_t need) {
        if (text_.size() - used_ < need) grow(std::max(text_.size() + text_.size() / 2, used_ + need));
    }

    void grow(std::size_t size) {
        if (size > text_.capacity()) {
            text_.reserve(size);
            adviseHugePages(text_);
        }
        text_.resize(size);
    }

    std::string& text_;
    std::size_t used_;
};

// Each thread gets at least this many triangles: below it, starting a
// thread costs more than it saves.
constexpr std::size_t kParallelThreshold = 4096;

// Bytes per triangle, from formatting a few triangles spread over the model:
// a close estimate saves both a reallocation of the text and zeroing memory
// that is never used.
std::size_t bytesPerTriangle(const std::vector<TDetail>& parts, const std::vector<std::size_t>& counts,
                             std::size_t total) {
    constexpr std::size_t kSamples = 256;
    if (total == 0) return 0;
    char scratch[kMaxTriangle];
    std::size_t sampled = 0, bytes = 0;
    const std::size_t step = std::max<std::size_t>(total / kSamples, 1);
    std::size_t index = 0;  // running triangle index over the whole model
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t j = (step - index % step) % step; j < counts[i]; j += step) {
            bytes += static_cast<std::size_t>(putTriangle(scratch, parts[i], j) - scratch);
            ++sampled;
        }
        index += counts[i];
    }
    return sampled == 0 ? kMaxTriangle : bytes / sampled + bytes / sampled / 32 + 4;
}

}  // namespace

void WriteListing(const TModel& model, std::string& out) { WriteListing(model, out, 2); }

void WriteListing(const TModel& model, std::string& out, unsigned threads) {
    const std::vector<TDetail>& parts = model.Details;
    if (parts.empty()) return;
    std::vector<std::size_t> counts(parts.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        counts[i] = CompleteTriangles(parts[i]);
        total += counts[i];
    }
    const std::size_t per_triangle = bytesPerTriangle(parts, counts, total);
    const auto estimate = [per_triangle](std::size_t triangles, std::size_t materials) {
        return triangles * per_triangle + materials * 6 * 64;
    };
    const Place begin{0, 0};
    const Place end{parts.size(), 0};
    const std::size_t pieces =
        std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(total / kParallelThreshold, 1));
    const std::size_t start = out.size();
    if (pieces == 1) {
        try {
            RangeWriter(out).write(parts, counts, begin, end, estimate(total, parts.size()));
        } catch (...) {
            out.resize(start);
            throw;
        }
        return;
    }

    // Pieces of about equal triangle count, cut inside a part if need be.
    std::vector<Place> cuts(pieces + 1, end);
    cuts[0] = begin;
    std::size_t part = 0, before = 0;  // triangles before `part`
    for (std::size_t k = 1; k < pieces; ++k) {
        const std::size_t target = total / pieces * k;
        while (before + counts[part] < target) before += counts[part++];
        cuts[k] = {part, target - before};
    }
    const auto materialsIn = [&](std::size_t k) { return cuts[k + 1].part - cuts[k].part + 1; };

    // Room for the whole listing, so that the other pieces join without
    // moving the first.
    out.reserve(start + estimate(total, parts.size()) + 6 * kMaxLine);
    adviseHugePages(out);
    std::vector<std::string> tails(pieces - 1);
    std::vector<std::exception_ptr> errors(pieces);
    const auto writePiece = [&](std::size_t k) {
        try {
            std::string& text = k == 0 ? out : tails[k - 1];
            RangeWriter(text).write(parts, counts, cuts[k], cuts[k + 1], estimate(total / pieces, materialsIn(k)));
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(pieces - 1);
    std::size_t started = 1;  // pieces 1 .. started-1 run on helpers
    try {
        for (; started < pieces; ++started) helpers.emplace_back(writePiece, started);
    } catch (const std::system_error&) {
        // No more threads to be had: this thread does the rest.
    }
    writePiece(0);
    for (std::size_t k = started; k < pieces; ++k) writePiece(k);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& error : errors) {
        if (error) {
            out.resize(start);
            std::rethrow_exception(error);
        }
    }
    for (const std::string& tail : tails) out += tail;
}

namespace {

// The listing in ranges of this many triangles (a megabyte of text or so),
// each formatted whole by one thread.
constexpr std::size_t kStreamRange = 4096;

// The places where the ranges of the streamed listing start, and the end. A
// part's material lines count as two triangles, so that a model of many
// small parts is cut too.
std::vector<Place> streamCuts(const std::vector<TDetail>& parts, const std::vector<std::size_t>& counts) {
    std::vector<Place> cuts{{0, 0}};
    std::size_t in_range = 0;  // triangles in the range being cut
    const auto room = [&] { return in_range < kStreamRange ? kStreamRange - in_range : 0; };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (in_range >= kStreamRange && i > 0) {
            cuts.push_back({i, 0});
            in_range = 0;
        }
        in_range += 2;
        std::size_t j = 0;
        while (counts[i] - j > room()) {
            j += room();
            cuts.push_back({i, j});
            in_range = 0;
        }
        in_range += counts[i] - j;
    }
    cuts.push_back({parts.size(), 0});
    return cuts;
}

// Formats the ranges on `threads` helpers while the calling thread hands
// them to the sink in order. At most `slots` ranges are held at once, so the
// text in memory stays a few tens of megabytes whatever the model's size.
class OrderedRanges {
public:
    OrderedRanges(const std::vector<TDetail>& parts, const std::vector<std::size_t>& counts, std::vector<Place> cuts,
                  std::size_t slots)
        : parts_(parts), counts_(counts), cuts_(std::move(cuts)), slots_(slots) {
        for (std::size_t s = 0; s < slots; ++s) slots_[s].free_for = s;
    }

    // False, with nothing handed to the sink, when not one helper thread
    // could be started: the caller then streams on its own.
    bool run(unsigned threads, const std::function<void(const char* data, std::size_t size)>& sink) {
        const std::size_t ranges = cuts_.size() - 1;
        std::vector<std::thread> helpers;
        try {
            for (unsigned t = 0; t < threads; ++t) helpers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            if (helpers.empty()) return false;
        }
        std::exception_ptr failure;
        try {
            for (std::size_t k = 0; k < ranges; ++k) {
                Slot& slot = slots_[k % slots_.size()];
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return slot.ready == k + 1 || error_; });
                    if (error_) std::rethrow_exception(error_);
                }
                sink(slot.text.data(), slot.text.size());
                {
                    const std::lock_guard lock(mutex_);
                    slot.text.clear();
                    slot.free_for = k + slots_.size();
                }
                changed_.notify_all();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& helper : helpers) helper.join();
        if (failure) std::rethrow_exception(failure);
        return true;
    }

private:
    struct Slot {
        std::string text;
        std::size_t free_for = 0;  // the range that may be formatted into it next
        std::size_t ready = 0;     // 1 + the range it holds, once formatted
    };

    void work() {
        const std::size_t ranges = cuts_.size() - 1;
        for (;;) {
            const std::size_t k = next_++;
            if (k >= ranges) return;
            Slot& slot = slots_[k % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return slot.free_for == k || stop_; });
                if (stop_) return;
            }
            try {
                RangeWriter(slot.text).write(parts_, counts_, cuts_[k], cuts_[k + 1], 0);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!error_) error_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            {
                const std::lock_guard lock(mutex_);
                slot.ready = k + 1;
            }
            changed_.notify_all();
        }
    }

    const std::vector<TDetail>& parts_;
    const std::vector<std::size_t>& counts_;
    const std::vector<Place> cuts_;
    std::vector<Slot> slots_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::exception_ptr error_;
};

void streamOnOneThread(const TModel& model, const std::function<void(const char* data, std::size_t size)>& sink) {
    // One block, filled and handed on again and again: the listing never has
    // to exist whole in memory.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    char* const first = block.get();
    char* p = first;
    const auto room = [&](std::size_t need) {
        if (static_cast<std::size_t>(first + kBlock - p) < need) {
            sink(first, static_cast<std::size_t>(p - first));
            p = first;
        }
    };
    for (const TDetail& part : model.Details) {
        room(6 * kMaxLine);
        p = putMaterial(p, part);
        const std::size_t count = CompleteTriangles(part);
        for (std::size_t j = 0; j < count; ++j) {
            room(kMaxTriangle);
            p = putTriangle(p, part, j);
        }
    }
    if (p != first) sink(first, static_cast<std::size_t>(p - first));
}

}  // namespace

void StreamListing(const TModel& model, const std::function<void(const char* data, std::size_t size)>& sink) {
    streamOnOneThread(model, sink);
}

void StreamListing(const TModel& model, const std::function<void(const char* data, std::size_t size)>& sink,
                   unsigned threads) {
    const std::vector<TDetail>& parts = model.Details;
    std::vector<std::size_t> counts(parts.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        counts[i] = CompleteTriangles(parts[i]);
        total += counts[i];
    }
    if (threads <= 1 || total < 2 * kStreamRange) {
        streamOnOneThread(model, sink);
        return;
    }
    // Two ranges a thread keep every thread busy while the sink writes; 32
    // at most keep the text held under about 32 MB.
    const std::size_t slots = std::min<std::size_t>(2 * std::size_t{threads}, 32);
    OrderedRanges ranges(parts, counts, streamCuts(parts, counts), slots);
    if (!ranges.run(std::min<unsigned>(threads, static_cast<unsigned>(slots)), sink)) streamOnOneThread(model, sink);
}

ListingLines::ListingLines(const TModel& model) : m_model(&model) {
    m_firsts.reserve(model.Details.size() + 1);
    std::size_t line = 0;
    for (const TDetail& part : model.Details) {
        m_firsts.push_back(line);
        line += 6 + 4 * CompleteTriangles(part);
    }
    m_firsts.push_back(line);
}

char* ListingLines::line(std::size_t index, char* out) const {
    const auto after = std::upper_bound(m_firsts.begin(), m_firsts.end(), index);
    const auto part_index = static_cast<std::size_t>(after - m_firsts.begin()) - 1;
    const TDetail& part = m_model->Details[part_index];
    const std::size_t offset = index - m_firsts[part_index];
    char* end = nullptr;
    switch (offset) {
        case 0:
            end = putColorLine(out, "glMaterialfv (GL_FRONT, GL_DIFFUSE, ", part.Diffuse);
            break;
        case 1:
            end = putColorLine(out, "glMaterialfv (GL_FRONT, GL_SPECULAR, ", part.Specular);
            break;
        case 2:
            end = putColorLine(out, "glMaterialfv (GL_FRONT, GL_EMISSION, ", part.Emission);
            break;
        case 3:
            end = putColorLine(out, "glMaterialfv (GL_FRONT, GL_AMBIENT, ", part.Ambient);
            break;
        case 4:
            end = putValueLine(out, "glMaterialfv (GL_FRONT, GL_SHININESS, ", part.Shininess);
            break;
        case 5:
            end = putValueLine(out, "glMaterialfv (GL_FRONT, GL_transparency, ", part.Transparency);
            break;
        default: {
            const std::size_t j = (offset - 6) / 4;
            switch ((offset - 6) % 4) {
                case 0:
                    end = putVectorLine(out, "glNormal3f(", part.Normals[j]);
                    break;
                case 1:
                    end = putVectorLine(out, "glVertex3f (", part.VertexA[j]);
                    break;
                case 2:
                    end = putVectorLine(out, "glVertex3f (", part.VertexB[j]);
                    break;
                default:
                    end = putVectorLine(out, "glVertex3f (", part.VertexC[j]);
                    break;
            }
        }
    }
    return end - 1;  // the line end left off
}

}  // namespace mesharo
