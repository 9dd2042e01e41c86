#pragma once
// The one description of every table of a data folder and of the database
// list. Creation, the schema upgrade, the repair and the tests all read it;
// nobody writes a field list twice.
#include "Catalogue.h"

#include <QString>
#include <QStringList>

namespace datastore {

// Every table of a data folder in its current layout: fields in order with
// type and size, the primary key, the secondary indexes and whether the rows
// carry the "GUID"/"LastModif" stamps. Built once; lives for the whole run.
const db::Catalogue &dataFolderCatalogue();

// The database list "baselist", a file of its own in the home.
const db::Catalogue &baseListCatalogue();

// The tables the installation brings and nothing but the new-database wizard
// ever creates, in the order the wizard builds them:
// "Schet", "NOp", "NOpClient", "NOpM", "tPrvList".
QStringList coreTableNames();

// The tables created whenever they are missing, in the order of the creation
// steps (see CreateMissingTables.h).
QStringList secondaryTableNames();

// The condition of the operations with a reminder: the journal selects them
// by it, and the index that holds them alone is made with it, so that the
// engine sees the two are one.
QString reminderCondition();

// Window colour codes that articles get as their default row colours.
inline constexpr double WindowColour = -2147483643.0;
inline constexpr double WindowTextColour = -2147483640.0;

} // namespace datastore
