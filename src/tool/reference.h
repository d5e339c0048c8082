#pragma once
// The author's reference of the document format (docs/FORMAT.md), written from
// the schema table that qvtool check uses (tool/schema.h) and the program's
// own tables (the glyph order of fonts), so the two never drift apart.
// Needs: nothing.
#include <string>

namespace qv {

// The whole reference, as Markdown.
std::string format_reference();

}  // namespace qv
