#pragma once
// One exception family for everything the user is told. what() is the exact
// user-facing text, in UTF-8: a reader that quotes bytes of its file decodes
// them when it throws (the exact importer its Windows-1251 bytes, the general
// reader its UTF-8), so the converter prints and the window shows what() as
// it is. The input line (1-based, 0 when none) travels beside it so the
// converter and the window can show where an import stopped.

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace mesharo {

class MesharoError : public std::runtime_error {
public:
    explicit MesharoError(const std::string& message, int line = 0) : std::runtime_error(message), line_(line) {}
    int line() const noexcept { return line_; }
    void setLine(int line) noexcept { line_ = line; }

private:
    int line_;
};

// A text that does not follow the number or the integer rule.
class ConvertError : public MesharoError {
public:
    using MesharoError::MesharoError;
};

// A file that cannot be opened, read or written; code is the errno value or
// one of the program's own codes (101 = disk full).
class IoError : public MesharoError {
public:
    IoError(const std::string& message, int code, int line = 0) : MesharoError(message, line), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A file whose layout the importer cannot take (material or list before the
// first part, a corner index outside its list, ...).
class LayoutError : public MesharoError {
public:
    using MesharoError::MesharoError;
};

// The importer stopped before the first part because the file is not in the
// exporter layout at all (a material block or a list came before any
// "appearance DEF" line). Whoever can offer another way to read the file
// catches this one.
class NotInLayoutError : public LayoutError {
public:
    using LayoutError::LayoutError;
};

// A file in a format read through another library (STEP, the mesh formats)
// that its reader refuses. Its text is UTF-8, and names the format and the
// library's reason: "the STEP file cannot be read: REASON".
class FormatReadError : public MesharoError {
public:
    using MesharoError::MesharoError;
};

// A file that is no model at all: empty, another format's bytes, or text
// without anything of VRML in it (read/file_kind.h). It is told before any
// reader starts, so nothing has been read and the model that was open stays.
class NotAModelError : public MesharoError {
public:
    using MesharoError::MesharoError;
};

// A part name the OGL file cannot hold: longer than the 65,535 bytes its
// length field counts (export/ogl_writer.h OglNames). It is told before
// anything of the file is written.
class OglNameError : public MesharoError {
public:
    using MesharoError::MesharoError;
};

// A part name with a character that Windows-1251, the code page the OGL file
// stores names in, has no byte for; the text names the part, the character
// and its code point. A name the OGL file cannot hold, too.
class CodePageError : public OglNameError {
public:
    using OglNameError::OglNameError;
};

// The converter's --name INDEX=TEXT whose index names no part of the model
// read; no part has been renamed.
class PartNameError : public MesharoError {
public:
    using MesharoError::MesharoError;
};

// The caller asked a long read to stop (see read/read_model.h).
class CancelledError : public MesharoError {
public:
    CancelledError() : MesharoError("Cancelled") {}
};

// The text the user is told for any exception that ends a command: our own
// errors carry it; running out of memory is "Out of memory", never the
// library's name for it; anything else gives its own what().
inline std::string ErrorText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Out of memory";
    return error.what();
}

}  // namespace mesharo
