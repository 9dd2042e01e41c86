#pragma once

// Qt's own words (message-box and dialog buttons, file and print dialogs,
// edit menus) follow the program's Russian interface whatever the machine's
// locale: Qt's Russian catalogue is installed on the application once. Date
// boxes and calendars without a format of their own show Russian dates and
// month names too, and Qt's file dialogs list kinds, sizes and dates in
// Russian. Returns false when the catalogue is not on this machine
// (the words then stay Qt's English ones).
bool InstallQtRussianTexts();
