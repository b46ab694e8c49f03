#pragma once
// The name of the member a reply reader stands on, as a view of the
// document's text (valid while the document lives and is not changed).
#include <cstddef>
#include <string_view>

#include "foundation/doc/doc_iterator.h"

inline std::string_view memberName(const pelkXMLNodeIterator& member)
{
    const pelkQuickString* name = member.first();
    return name->data && name->length > 0
               ? std::string_view(name->data, static_cast<size_t>(name->length))
               : std::string_view();
}
