#pragma once
// A tree look-up box over a directory table (accounts, articles, clients,
// projects): the rows nested by "ID_PARENT", named by one text field, sorted
// by it, folders marked by "ISFOLDER" = "F".
#include <QString>

class QObject;
class QWidget;

namespace db {
class DataSource;
}

namespace ui {

class TreeComboBox;

TreeComboBox *makeTreeLookup(QWidget *parent, db::DataSource *source, const QString &keyField,
                             const QString &textField, QObject *modelOwner = nullptr);

} // namespace ui
