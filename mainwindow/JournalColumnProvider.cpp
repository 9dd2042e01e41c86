#include "JournalColumnProvider.h"

#include "DataModule.h"
#include "DatasetModel.h"

ui::GroupingProxyModel::ColumnValuesProvider journalColumnProvider(TDM &dm, const ui::DatasetModel &model)
{
    return [&dm, &model](int column, std::vector<double> &values, std::vector<char> &present) {
        const db::Field *field = model.fieldAt(column);
        return field && dm.JournalColumnValues(field->name(), values, present);
    };
}
