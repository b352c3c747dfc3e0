#pragma once
// Gathers the warnings of one normalisation so that each kind is told once,
// at the line where it was first met, with the number of times it happened.

#include <string>
#include <utility>
#include <vector>

#include "model/codepage.h"
#include "vrml97/vrml_nodes.h"

namespace mesharo {

class Diagnostics {
public:
    explicit Diagnostics(VrmlWarningSink sink) : sink_(std::move(sink)) {}

    // message names the kind: the same text again only counts.
    void note(const std::string& message, int line) { note(message, message, line); }

    // A kind told in the words of its first case (which field, which value):
    // later cases of the kind only count.
    void note(const std::string& kind, const std::string& message, int line) {
        for (Entry& e : entries_) {
            if (e.kind == kind) {
                ++e.count;
                return;
            }
        }
        entries_.push_back({kind, message, line, 1});
    }

    // Hands every kind to the sink once, in the order first met. Messages
    // quote names of the file; they go out UTF-8 whatever it holds, as
    // VrmlError's (model/codepage.h Utf8Text).
    void flush() {
        if (sink_) {
            for (const Entry& e : entries_)
                sink_(Utf8Text(e.count > 1 ? e.message + " (" + std::to_string(e.count) + " times)" : e.message),
                      e.line);
        }
        entries_.clear();
    }

private:
    struct Entry {
        std::string kind;
        std::string message;
        int line;
        int count;
    };
    VrmlWarningSink sink_;
    std::vector<Entry> entries_;
};

}  // namespace mesharo
