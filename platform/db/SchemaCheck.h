#pragma once
// Whether a file's tables are ones this program knows. A file written by a
// newer version may hold tables or fields we have never heard of, or more
// fields than our layout; the schema upgrade would take such a table for an
// old one and "complete" it, so the file must be refused before anything
// writes to it.
#include <QString>

struct sqlite3;

namespace db {

class Catalogue;

// The first thing in the file this program does not know, in the program's
// own Russian words (a table name, a field name, a field count), or an empty
// text when every table is known and none is newer than the catalogue's
// layout. Older layouts (fewer fields, all of them known) pass. Reads the
// schema only; throws DbError when the schema cannot be read.
QString unknownSchemaReason(sqlite3 *handle, const Catalogue &catalogue);

} // namespace db
