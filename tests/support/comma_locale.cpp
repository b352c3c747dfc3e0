/*
 * Copies the current locale's name before switching, since a later setlocale may overwrite that
 * string, and restores it at most once.
 */
#include "support/comma_locale.h"

#include <clocale>

namespace mesharo::test {

CommaLocale::CommaLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    m_saved = current ? current : "C";
    m_active = std::setlocale(LC_ALL, kName) != nullptr;
}

void CommaLocale::restore() {
    if (!m_active) return;
    std::setlocale(LC_ALL, m_saved.c_str());
    m_active = false;
}

}  // namespace mesharo::test
