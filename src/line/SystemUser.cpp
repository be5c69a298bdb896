/*
 * Names the process's effective user from the password database, or gives its number as text
 * without an entry.
 */
#include "line/SystemUser.h"

#include <pwd.h>
#include <unistd.h>

namespace strizh::line {

std::string SystemUserName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    return std::to_string(::geteuid());
}

} // namespace strizh::line
