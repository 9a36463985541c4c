// Our help after the specified texts of kSifta and kSiftaMany, in Chinese and
// English, made from the method and option tables: which method reads which
// key and its default, what each key does, the keys every method accepts,
// and the layout of the result. And the lines of the analysis functions'
// keys, from the same table.
#pragma once

#include "capi/names.hpp"

#include <string>

namespace sifta {

std::string kSifta_options_help();
std::string kSiftaMany_options_help();

// The lines of the keys described in the help of `function` (those it is the
// first to read), in the table's order.
std::string keys_described_by(const Name& function, int indent);

}  // namespace sifta
