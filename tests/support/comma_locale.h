#pragma once
// The C library switched to a locale whose decimal point is a comma, for the
// object's lifetime: the program's numbers must read and print the same
// under it. Where the locale is not installed the case is skipped:
//
//     const test::CommaLocale comma;
//     if (!comma.active()) GTEST_SKIP() << test::CommaLocale::kMissing;

#include <string>

namespace mesharo::test {

class CommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";
    static constexpr const char* kMissing = "de_DE.UTF-8 is not installed";

    CommaLocale();
    ~CommaLocale() { restore(); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return m_active; }
    // Back to the locale there was before, ahead of the object's end.
    void restore();

private:
    std::string m_saved;
    bool m_active = false;
};

}  // namespace mesharo::test
