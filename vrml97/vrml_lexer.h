#pragma once
// Splits VRML97 text into tokens. White space is blanks, tabs, line ends and
// commas; "#" starts a comment that runs to the end of the line (outside
// strings). Lines end with LF, CR LF or a lone CR. Numbers are read
// locale-free, in double precision.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/codepage.h"
#include "model/errors.h"

namespace mesharo {

// Anything in a VRML file that cannot be read: a syntax error, a number out of
// range, a node that cannot be expanded, a file that is not VRML97 at all.
// line() names the input line (1-based) the reader had reached. The message
// quotes the file's names as they are, and a VRML97 file is UTF-8; a byte
// that is not is read as Windows-1251 (model/codepage.h Utf8Text), so that
// what() is UTF-8 whatever the file holds.
class VrmlError : public MesharoError {
public:
    explicit VrmlError(const std::string& message, int line = 0) : MesharoError(Utf8Text(message), line) {}
};

enum class VrmlTokenKind {
    End,
    Identifier,
    Number,
    String,
    OpenBrace,
    CloseBrace,
    OpenBracket,
    CloseBracket,
};

struct VrmlToken {
    VrmlTokenKind kind = VrmlTokenKind::End;
    std::string_view text;  // the token as written (a string's text without its quotes, escapes kept)
    double number = 0;      // for Number
    // An Identifier that starts like a number but is none ("3D_Part",
    // "1.2.3"): taken as a name where a name stands (some exporters begin
    // DEF names with a digit), and refused as "not a number" anywhere else.
    bool notANumber = false;
    // A Number written in hexadecimal ("0x1F"): an integer, which only
    // integer fields take.
    bool hexadecimal = false;
    int line = 0;
};

// Where a number stands in the text: the word as written and its line.
struct VrmlNumberWord {
    std::string_view text;
    int line = 0;
};

class VrmlLexer {
public:
    // text must outlive the lexer and every token taken from it.
    explicit VrmlLexer(std::string_view text);

    const VrmlToken& peek() const { return current_; }
    // Returns the current token and moves on. Throws VrmlError for a character
    // that starts no token or a string without its closing quote.
    VrmlToken next();

    // The line the lexer is on: the line of the current token.
    int line() const { return current_.line; }

    // How far into the text the lexer has looked: just past the current token.
    const char* position() const { return text_.data() + pos_; }

    // With a Number current: appends it and every Number right after it to
    // out, until out holds limit numbers, and leaves the first token it did
    // not take current, as that many next() calls would. The numbers are
    // read straight from the text, with no token made for each: a mesh is
    // millions of them.
    void takeNumbers(std::vector<double>& out, size_t limit = SIZE_MAX);

    // Whether the current token is a Number written as a plain integer that
    // fits 32 bits: an optional "-", decimal digits, and not "-0".
    bool currentIsPlainInteger() const;

    // Like takeNumbers, for integers: with a plain integer current (see
    // above), appends it and every plain integer right after it to out, until
    // out holds limit numbers. Any other number ends the run as any other
    // token does, and is left current.
    void takeIntegers(std::vector<int32_t>& out, size_t limit = SIZE_MAX);

    // The first hexadecimal number takeNumbers took since the last call
    // (text empty when none), and forgets it: the parser keeps it with the
    // value, so that a float field can refuse it.
    VrmlNumberWord takeHexadecimal();

    // At least as many numbers as the current token and the ones after it up
    // to the next "]" can hold: a size to reserve before takeNumbers, never
    // needed for correctness.
    size_t numbersBeforeBracket() const;

private:
    // The loop of takeNumbers and takeIntegers, with the current token taken:
    // while more(), read(p, end) reads the number that starts at p, keeps it
    // and returns where it ends, or nullptr to end the run before it.
    template <class More, class Read>
    void takeRun(More more, Read read);
    void advance();
    void skipBlanks();
    bool lineEnd();
    size_t wordEnd(size_t from) const;

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    VrmlToken current_;
    VrmlNumberWord hexadecimal_;
};

// A string token's text with its escapes resolved ("\x" stands for x).
std::string UnescapeVrmlString(std::string_view raw);

// Reads a VRML number (decimal or floating, an optional sign, "+" included, or a
// hexadecimal integer "0x..."); false if text is not exactly one number or it
// does not fit a double. `hexadecimal`, when given, is set to whether it was
// written in hexadecimal.
bool ParseVrmlNumber(std::string_view text, double& value, bool* hexadecimal = nullptr);

}  // namespace mesharo
