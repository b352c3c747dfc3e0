// The error box's text: the message with a closing period, by one rule.
#include <gtest/gtest.h>

#include <string>

#include "ui/error_box.h"

namespace {

struct PeriodCase {
    const char* message;
    const char* shown;
};

TEST(ErrorBoxText, PeriodIsAddedUnlessTheMessageEndsInOneOrBelowIt) {
    const PeriodCase cases[] = {
        {"File not found", "File not found."},
        {"I/O error 28", "I/O error 28."},
        {"'0,4' is not a valid floating point value", "'0,4' is not a valid floating point value."},
        {"'' is not a valid integer value", "'' is not a valid integer value."},
        {"Already closed.", "Already closed."},
        {"Ends in a blank ", "Ends in a blank "},
        {"Exclaims!", "Exclaims!"},
        {"Ends in a comma,", "Ends in a comma,"},
        {"Ends in a dash -", "Ends in a dash -"},
        {"Ends in a quote\"", "Ends in a quote\""},
        {"Ends in an apostrophe'", "Ends in an apostrophe'"},
        {"Ends in a slash/", "Ends in a slash/."},  // "/" sorts after "."
        {"Ends in a digit 0", "Ends in a digit 0."},
        {"Ends in a brace}", "Ends in a brace}."},
        {"Tab\t", "Tab\t"},
        {"", ""},
        {".", "."},
        {"Кириллица", "Кириллица."},        // UTF-8 bytes sort after "."
        {"\xcd\xe5\xf2", "\xcd\xe5\xf2."},  // Windows-1251 bytes too
    };
    for (const PeriodCase& c : cases)
        EXPECT_EQ(mesharo::WithClosingPeriod(c.message), c.shown) << "message: \"" << c.message << '"';
}

// Every message is UTF-8 (the readers decode what they quote of a file), and
// the box reads it so, with no guess: bytes that are not UTF-8 show as
// replacement characters, never as another code page.
TEST(ErrorBoxText, MessagesAreUtf8) {
    EXPECT_EQ(mesharo::MessageText("File not found.").toStdString(), "File not found.");
    EXPECT_EQ(mesharo::MessageText("'Деталь' is not a valid integer value").toStdString(),
              "'Деталь' is not a valid integer value");
    EXPECT_EQ(mesharo::MessageText("'\xc4\xe5\xf2' is not a valid floating point value").toStdString(),
              "'\uFFFD\uFFFD\uFFFD' is not a valid floating point value");
}

}  // namespace
