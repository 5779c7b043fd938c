// The character set of the locale the environment names (LC_ALL and the like), as the
// library's own conversions see it; empty when that locale is not installed.
#pragma once

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace locale_test {

inline std::string environmentCharset() {
    locale_t probe = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!probe) return "";
    const std::string charset = nl_langinfo_l(CODESET, probe);
    freelocale(probe);
    return charset;
}

}  // namespace locale_test
