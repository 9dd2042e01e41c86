#pragma once
// Writing, replacing or deleting in the home's own folders (DATA, InBox,
// OutBox, AutoSave, Skin, Template, the reports) never goes through a
// symbolic link: a link where the program expects its own folder or file
// could make it write into another book or delete a stranger's files.
// Links outside the home (a data folder the user chose) are the user's own
// business.
#include <QString>

namespace homelinks {

// The first entry on the way from the home down to `path` (the path itself
// included) that is a symbolic link; empty when there is none or when `path`
// lies outside the home. Entries that do not exist yet end the walk.
QString firstLink(const QString &path);
// The same below a home given by the caller (the home being made, before
// AppPaths knows it).
QString firstLinkUnder(const QString &home, const QString &path);

// The words the user reads when a command refuses `link`.
QString refusalText(const QString &link);

} // namespace homelinks
