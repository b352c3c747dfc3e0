#include "io/reader_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace mesharo {
namespace {

// Whether `path` lies inside the folder `tree`.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& tree) {
    const std::filesystem::path relative = path.lexically_relative(tree);
    return !relative.empty() && *relative.begin() != "..";
}

// A program of the build tree takes the modules built beside it. An installed
// program never looks into the build tree it was built in: that tree may hold
// modules of another version, or none once it is cleaned. It takes the modules
// of its own prefix (an installed tree may have been moved), then those of the
// prefix it was built for.
std::vector<std::filesystem::path> folders() {
    std::vector<std::filesystem::path> list;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        list.emplace_back(MESHARO_MODULE_INSTALL_DIR);
        return list;
    }
    const std::filesystem::path tree = std::filesystem::weakly_canonical(MESHARO_BUILD_TREE, error);
    if (!error && isInside(program, tree)) {
        list.emplace_back(MESHARO_MODULE_BUILD_DIR);
        return list;
    }
    list.push_back((program.parent_path() / MESHARO_MODULE_FROM_BINDIR).lexically_normal());
    list.emplace_back(MESHARO_MODULE_INSTALL_DIR);
    return list;
}

struct Loaded {
    void* handle = nullptr;
    std::string why;
};

}  // namespace

void* ReaderModuleSymbol(const std::string& file, const char* symbol, std::string& why) {
    static std::mutex lock;
    static std::map<std::string, Loaded> modules;
    const std::lock_guard<std::mutex> hold(lock);
    auto [at, fresh] = modules.try_emplace(file);
    Loaded& module = at->second;
    if (fresh) {
        std::error_code error;
        for (const std::filesystem::path& folder : folders()) {
            const std::filesystem::path path = folder / file;
            if (!std::filesystem::is_regular_file(path, error)) continue;
            // Never closed: its code runs until the program ends.
            module.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module.handle == nullptr) {
                const char* text = ::dlerror();
                module.why = text != nullptr ? text : "it cannot be loaded";
            }
            break;
        }
        if (module.handle == nullptr && module.why.empty())
            module.why =
                "the reader " + file + " is not installed (looked for it in " + folders().front().string() + ")";
    }
    if (module.handle == nullptr) {
        why = module.why;
        return nullptr;
    }
    void* address = ::dlsym(module.handle, symbol);
    if (address == nullptr) why = "the reader " + file + " has no " + symbol;
    return address;
}

}  // namespace mesharo
