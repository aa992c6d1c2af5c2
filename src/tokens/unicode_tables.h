// Unicode 15.0 properties for the string literal form, from generated tables.
#pragma once

namespace tavrin::unicode {

bool is_grapheme_extend(char32_t c);
// False for the general categories Zs (but U+0020), Zl, Zp, Cc, Cf, Cs, Co, Cn.
bool is_printable(char32_t c);

}  // namespace tavrin::unicode
