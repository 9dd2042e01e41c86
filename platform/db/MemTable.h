#pragma once
// A dataset held in memory only, with the fields its code defines (the rates
// on a date, folder balances): nothing of it is written to a file. Closing
// it empties it. It filters by onFilterRecord only: a filter text is refused.
#include "Dataset.h"

namespace db {

class MemTable : public Dataset {
public:
    MemTable();
    ~MemTable() override;

    // While closed: a data field (an AutoInc field gets 1, 2, 3... on post).
    Field &addField(const QString &name, FieldType type, int size = 0);
    // Removes every row.
    void emptyTable();

protected:
    void prepareFields() override {}
    void fetchRows() override {}
    void reloadRows() override;
    void releaseResources() override;
    bool supportsFilterText() const override { return false; }
    qint64 writeInsert(std::vector<QVariant> &buffer) override;
    void writeUpdate(qint64, const std::vector<QVariant> &, const std::vector<int> &) override {}
    void writeDelete(qint64) override {}
    void slotInserted(int slot, int beforeSlot) override;
    void slotRemoved(int slot) override;

private:
    QList<FieldDef> m_definitions;
    std::vector<int> m_allSlots; // every row, filtered or not, in order
    qint64 m_serial = 0;
};

} // namespace db
