#pragma once
// Reads the files that Inline nodes name, the way a model kept in one folder
// expects: a relative url, taken from the folder of the file that holds the
// Inline, and only inside the folder of the model's own file (the "model
// folder"). gzip-compressed files are unpacked.
//
// A url is a path relative to that folder, with "/" between names; a
// "#fragment" is dropped and "%XX" stands for the byte XX.
//
// Refused, each with one warning naming the url, and without opening
// anything outside the model folder:
//   - an absolute path;
//   - a path whose ".." leaves the model folder;
//   - a url with a scheme ("http:", "file:", ...);
//   - a symbolic link that resolves outside the model folder;
//   - a file that is already being read further up (a cycle);
//   - an Inline more than max_depth files deep;
//   - a file that would bring the bytes read, the model's own file included,
//     beyond max_bytes in all;
//   - a file whose numbers would bring what the files read hold, the model's
//     own included, beyond the numbers limit of `scene_limits`
//     (vrml97/scene_budget.h).
// A url that cannot be read (missing, not VRML97, a syntax error) is skipped
// with a warning that gives the reason. The urls of one Inline are tried in
// order; the first that reads is drawn. A file inlined several times is read
// once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vrml97/scene_budget.h"
#include "vrml97/scene_walk.h"

namespace mesharo {

struct InlineLimits {
    int max_depth = 16;
    std::uint64_t max_bytes = std::uint64_t{4} << 30;
};

class InlineFiles final : public InlineSource {
public:
    // `model_file` is the file whose Inline nodes are to be read, and
    // `model_bytes` its size as read (after unpacking).
    InlineFiles(const std::string& model_file, std::uint64_t model_bytes, InlineLimits limits = {},
                SceneLimits scene_limits = {});

    Scene enter(const VrmlNode& inline_node) override;
    void leave() override;
    void holdNumbers(int64_t numbers) override { numbers_ += numbers; }

    // Every file whose bytes were read for an Inline (the model's own not
    // included), each once, in the order first read: what a conversion of
    // the model depends on besides the model.
    const std::vector<std::filesystem::path>& FilesRead() const { return read_; }

private:
    struct Loaded {
        std::string label;
        std::unique_ptr<VrmlScene> scene;
        std::vector<std::pair<std::string, int>> warnings;
    };

    // Checks one url: empty when it may be read (then `file` is the file,
    // resolved), else why not.
    std::string check(const std::string& url, std::filesystem::path& file) const;
    // The file read and parsed (once); nullptr and why not when it cannot be.
    const Loaded* load(const std::filesystem::path& file, std::string& why);

    std::filesystem::path folder_;             // the model folder, resolved
    std::vector<std::filesystem::path> open_;  // files being walked, the model's own first
    std::map<std::filesystem::path, Loaded> loaded_;
    std::vector<std::filesystem::path> read_;
    std::uint64_t bytes_ = 0;
    int64_t numbers_ = 0;  // what the files read hold, as the numbers limit counts it
    InlineLimits limits_;
    SceneLimits sceneLimits_;
};

}  // namespace mesharo
