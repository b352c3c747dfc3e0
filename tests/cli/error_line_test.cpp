// The converter's one line for an error that stops the work on a file: every
// type of the error family, and what is not of it, to its "FILE:LINE:
// MESSAGE" or "FILE: MESSAGE".

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "cli/console.h"
#include "io/file_io.h"
#include "model/errors.h"
#include "vrml97/vrml_lexer.h"

namespace {

using namespace mesharo;

struct ErrorLineCase {
    const char* type;
    std::function<void()> raise;
    const char* line;
};

TEST(ErrorLine, EachErrorTypeGivesItsFileAndLine) {
    const ErrorLineCase cases[] = {
        {"ConvertError", [] { throw ConvertError("'Дет' is not a valid floating point value", 6); },
         "in.wrl:6: 'Дет' is not a valid floating point value"},
        {"IoError", [] { throw IoError("File not found", kFileNotFound); }, "in.wrl: File not found"},
        // A text that names the file itself stands alone.
        {"IoError for a folder", [] { throw IoError(FolderText("in.wrl"), kAccessDenied); },
         "in.wrl is a folder, not a model file"},
        {"LayoutError", [] { throw LayoutError("Corner index 7 is out of range: the point list has 4 rows", 17); },
         "in.wrl:17: Corner index 7 is out of range: the point list has 4 rows"},
        // Only --strict lets it reach the converter: the line says how to rewrite the file.
        {"NotInLayoutError", [] { throw NotInLayoutError("Material block before the first part", 22); },
         "in.wrl:22: Material block before the first part (rewrite it with: mesharo-convert --normalize IN.wrl -o "
         "OUT.wrl)"},
        {"FormatReadError", [] { throw FormatReadError("the STEP file cannot be read: it holds no shape"); },
         "in.wrl: the STEP file cannot be read: it holds no shape"},
        {"NotAModelError", [] { throw NotAModelError("the file is empty"); }, "in.wrl: the file is empty"},
        {"VrmlError", [] { throw VrmlError("expected '{' after the node type Shape, found end of file", 3); },
         "in.wrl:3: expected '{' after the node type Shape, found end of file"},
        {"CodePageError",
         [] { throw CodePageError("Part 0 is named \"日本\": the OGL file stores names in Windows-1251"); },
         "in.wrl: Part 0 is named \"日本\": the OGL file stores names in Windows-1251"},
        {"OglNameError", [] { throw OglNameError("The name of part 1 is 65536 bytes long"); },
         "in.wrl: The name of part 1 is 65536 bytes long"},
        {"PartNameError", [] { throw PartNameError("--name 2: the model has 2 parts"); },
         "in.wrl: --name 2: the model has 2 parts"},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "in.wrl: Out of memory"},
        {"std::runtime_error", [] { throw std::runtime_error("iconv cannot convert to WINDOWS-1251"); },
         "in.wrl: iconv cannot convert to WINDOWS-1251"},
    };
    for (const ErrorLineCase& c : cases) {
        SCOPED_TRACE(c.type);
        try {
            c.raise();
            FAIL() << "nothing thrown";
        } catch (const std::exception& error) {
            EXPECT_EQ(cli::ErrorLine("in.wrl", error), c.line);
        }
    }
}

// A VrmlError quotes the file's names; a byte a UTF-8 file should not hold
// is read as Windows-1251, so that the text is UTF-8 (cli CMakeLists.txt
// shows it from a file).
TEST(ErrorLine, AGeneralReadersQuotedBytesAreUtf8) {
    EXPECT_STREQ(VrmlError("node type \xc4\xe5\xf2\xe0\xeb\xfc", 4).what(), "node type Деталь");
    EXPECT_STREQ(VrmlError("node type Деталь \xb9\x98", 4).what(), "node type Деталь №\xEF\xBF\xBD");
}

}  // namespace
