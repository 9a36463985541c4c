/*
 * Walks the linked list of enrolled names and gives each its interned string, keeping those
 * already set.
 */
#include "capi/names.hpp"

#include "capi/handle.hpp"

namespace sifta {

void Name::intern_all() {
    for (Name* name = first_; name; name = name->next_) {
        if (!name->object) name->object = steal(PyUnicode_InternFromString(name->text)).release().ptr();
    }
}

}  // namespace sifta
