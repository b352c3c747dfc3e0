// The text of the listing box: appended listings, edits anywhere in them and
// undo, without the box (no display needed).
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "ui/listing_text.h"

namespace {

using mesharo::ListingText;
using mesharo::TextPos;

TEST(ListingText, EachListingStartsOnALineOfItsOwnAndEndsWithALineEnd) {
    const struct {
        const char* before;   // the text the box holds
        const char* listing;  // appended
        const char* after;
    } cases[] = {
        {"", "a\nb\n", "a\nb\n"},
        {"notes", "a\nb\n", "notes\na\nb\n"},
        {"notes\n", "a\nb\n", "notes\na\nb\n"},
        {"notes\n\n", "a\n", "notes\n\na\n"},
        {"a\nb\n", "c\n", "a\nb\nc\n"},
        {"x", "", "x"},                      // nothing to add
        {"", "no line end", "no line end"},  // a last line without its end stays open
    };
    for (const auto& c : cases) {
        ListingText text;
        text.replace({}, {}, QString::fromUtf8(c.before));
        text.appendListing(std::string(c.listing));
        EXPECT_EQ(text.toPlainText().toStdString(), c.after) << "before: \"" << c.before << '"';
    }
}

TEST(ListingText, LinesOfAListingAreReadWhereTheyStand) {
    ListingText text;
    text.appendListing(std::string("first\nsecond\n\nfourth\n"));
    ASSERT_EQ(text.lineCount(), 5u);  // four lines and the empty one after the last line end
    EXPECT_EQ(text.line(0), QStringLiteral("first"));
    EXPECT_EQ(text.line(1), QStringLiteral("second"));
    EXPECT_EQ(text.line(2), QString());
    EXPECT_EQ(text.line(3), QStringLiteral("fourth"));
    EXPECT_EQ(text.lineLength(3), 6);
    EXPECT_EQ(text.end(), (TextPos{4, 0}));
}

TEST(ListingText, EditsInsideAListingChangeOnlyTheLinesTheyTouch) {
    ListingText text;
    std::string listing;
    for (int i = 0; i < 1000; ++i) listing += "line" + std::to_string(i) + "\n";
    text.appendListing(std::move(listing));
    const struct {
        TextPos from, to;
        const char* insert;
        TextPos after;
    } edits[] = {
        {{500, 4}, {500, 4}, "-x", {500, 6}},       // typing inside a line
        {{10, 6}, {10, 6}, "\n", {11, 0}},          // a line end splits line10
        {{20, 6}, {22, 0}, "", {20, 6}},            // two lines joined away
        {{0, 0}, {0, 0}, "top\r\nmore\r", {2, 0}},  // pasted text with Windows and old Mac line ends
    };
    for (const auto& e : edits) EXPECT_EQ(text.replace(e.from, e.to, QString::fromUtf8(e.insert)), e.after) << e.insert;
    EXPECT_EQ(text.line(0), QStringLiteral("top"));
    EXPECT_EQ(text.line(1), QStringLiteral("more"));
    EXPECT_EQ(text.line(2), QStringLiteral("line0"));
    EXPECT_EQ(text.line(12), QStringLiteral("line10"));
    EXPECT_EQ(text.line(13), QString());
    EXPECT_EQ(text.line(14), QStringLiteral("line11"));
    // The split moved everything after line10 one line down, so the join
    // took line19 and line21 together and dropped line20.
    EXPECT_EQ(text.line(21), QStringLiteral("line18"));
    EXPECT_EQ(text.line(22), QStringLiteral("line19line21"));
    EXPECT_EQ(text.line(23), QStringLiteral("line22"));
    EXPECT_EQ(text.lineCount(), 1000u + 1u + 1u + 2u - 2u);
    // The listing is still held as it came, cut around the edited lines.
    EXPECT_LE(text.pieceCount(), 9u);
}

TEST(ListingText, UndoingAChangeRestoresTheTextAndRedoingItAgain) {
    ListingText text;
    text.appendListing(std::string("alpha\nbeta\ngamma\n"));
    const QString original = text.toPlainText();
    text.replace({0, 2}, {2, 1}, QStringLiteral("X\nY"));
    const QString changed = text.toPlainText();
    EXPECT_EQ(changed, QStringLiteral("alX\nYamma\n"));
    auto change = text.takeLastChange();
    ASSERT_NE(change, nullptr);
    text.revert(*change);
    EXPECT_EQ(text.toPlainText(), original);
    text.revert(*change);
    EXPECT_EQ(text.toPlainText(), changed);
}

TEST(ListingText, TextBetweenPlacesJoinsLinesWithLineEnds) {
    ListingText text;
    text.replace({}, {}, QStringLiteral("один\nдва\nтри"));
    EXPECT_EQ(text.text({0, 2}, {2, 1}), QStringLiteral("ин\nдва\nт"));
    EXPECT_EQ(text.text({2, 1}, {0, 2}), QStringLiteral("ин\nдва\nт"));
    EXPECT_EQ(text.text({1, 1}, {1, 2}), QStringLiteral("в"));
}

}  // namespace
