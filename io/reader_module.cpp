#include "io/reader_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace mesharo {
namespace {

std::vector<std::filesystem::path> folders() {
    std::vector<std::filesystem::path> list;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) list.push_back(program.parent_path() / ".." / "lib" / "mesharo");
    list.emplace_back(MESHARO_MODULE_BUILD_DIR);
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
            module.why = "the reader " + file + " is not installed (looked for it in " +
                         std::string(MESHARO_MODULE_INSTALL_DIR) + ")";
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
