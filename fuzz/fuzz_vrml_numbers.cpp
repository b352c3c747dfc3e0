// libFuzzer target for the VRML97 reader's numbers: every word it reads as a
// number is the double std::from_chars gives for the same text, bit for bit,
// and it reads every word that from_chars reads whole; a run of numbers, as
// a point list is read, gives the numbers of its words read one by one.

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vrml97/vrml_lexer.h"

namespace {

bool numberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == 'x' || c == 'X' ||
           (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What the reader must make of a word: from_chars on it, with the reader's
// own rules around it (a sign, "+" too; hexadecimal integers; too small is
// zero, too large is no number).
bool expected(std::string_view word, double& value) {
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        uint64_t v = 0;
        const auto [end, ec] = std::from_chars(word.data() + 2, word.data() + word.size(), v, 16);
        if (ec != std::errc() || end != word.data() + word.size()) return false;
        value = negative ? -static_cast<double>(v) : static_cast<double>(v);
        return true;
    }
    if (word.empty() || !((word[0] >= '0' && word[0] <= '9') || word[0] == '.')) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::general);
    if (end != word.data() + word.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        const std::size_t e = word.find_first_of("eE");
        if (e == std::string_view::npos || e + 1 >= word.size() || word[e + 1] != '-') return false;
        v = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The words of the input, of the characters numbers are written with.
    std::vector<std::string> words(1);
    for (std::size_t k = 0; k < size; ++k) {
        const char c = static_cast<char>(data[k]);
        if (numberCharacter(c)) {
            words.back() += c;
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    if (words.back().empty()) words.pop_back();

    std::string text;
    for (const std::string& word : words) {
        double want = 0, got = 0;
        const bool want_ok = expected(word, want);
        if (mesharo::ParseVrmlNumber(word, got) != want_ok || (want_ok && !same(got, want))) std::abort();
        text += word;
        text += ' ';
    }

    // The same words as a list: the run takes the numbers up to the first
    // word that is none, each as it reads alone.
    mesharo::VrmlLexer lexer(text);
    if (lexer.peek().kind != mesharo::VrmlTokenKind::Number) return 0;
    if (lexer.currentIsPlainInteger() && size % 2 == 0) {
        std::vector<int32_t> integers;
        lexer.takeIntegers(integers);
        for (std::size_t k = 0; k < integers.size(); ++k) {
            double alone = 0;
            if (!mesharo::ParseVrmlNumber(words[k], alone) || alone != static_cast<double>(integers[k])) std::abort();
        }
        return 0;
    }
    std::vector<double> numbers;
    lexer.takeNumbers(numbers);
    if (numbers.size() > words.size()) std::abort();
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        double alone = 0;
        if (!mesharo::ParseVrmlNumber(words[k], alone) || !same(alone, numbers[k])) std::abort();
    }
    // The run stops only at a word that is no number.
    double next = 0;
    if (numbers.size() < words.size() && mesharo::ParseVrmlNumber(words[numbers.size()], next)) std::abort();
    return 0;
}
