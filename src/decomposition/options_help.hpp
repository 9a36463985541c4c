// Our help after the specified texts of kSifta and kSiftaMany, in Chinese and
// English, made from the method and option tables: which method reads which
// key and its default, what each key does, the keys every method accepts,
// and the layout of the result.
#pragma once

#include <string>

namespace sifta {

std::string kSifta_options_help();
std::string kSiftaMany_options_help();

}  // namespace sifta
