/*
 * Builds a tree model over the data source, sorted and named by the text field, and a combo box
 * that shows it.
 */
#include "TreeLookup.h"

#include "DatasetTreeModel.h"
#include "TreeComboBox.h"

namespace ui {

TreeComboBox *makeTreeLookup(QWidget *parent, db::DataSource *source, const QString &keyField,
                             const QString &textField, QObject *modelOwner)
{
    // Without a modelOwner the parent owns the model; the box keeps only a QPointer to it.
    auto *model = new DatasetTreeModel(source, keyField, QStringLiteral("ID_PARENT"),
                                       modelOwner ? modelOwner : static_cast<QObject *>(parent));
    model->setSortField(textField);
    model->setColumns({textField});
    model->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    auto *box = new TreeComboBox(parent);
    box->setModel(model);
    box->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    return box;
}

} // namespace ui
