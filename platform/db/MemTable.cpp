/*
 * Keeps rows purely in the base class's store, with no outside source to fetch them from again.
 * The list of all slots holds their order, and a reload filters it into the visible rows. An
 * insert or removal must update that list too, or the next reload would lose the row or bring it
 * back.
 */
#include "MemTable.h"

#include <algorithm>

namespace db {

MemTable::MemTable()
{
    setName(QStringLiteral("MemTable"));
}

MemTable::~MemTable() = default;

Field &MemTable::addField(const QString &name, FieldType type, int size)
{
    checkInactive("добавить поле");
    if (findField(name))
        throw DbError(QStringLiteral("Поле %1 уже есть в наборе данных %2").arg(name, displayName()));
    m_definitions.append(FieldDef{name, type, size});
    defineDataFields(m_definitions);
    return fieldByName(name);
}

void MemTable::reloadRows()
{
    m_rows.clear();
    for (int slot : m_allSlots) {
        if (acceptFetched(slot))
            m_rows.push_back(slot);
    }
}

void MemTable::releaseResources()
{
    m_allSlots.clear();
    m_serial = 0;
}

// The serial is kept, unlike on release: emptied after ids 1 to 3, the table gives its next row 4.
void MemTable::emptyTable()
{
    if (!isActive())
        return;
    cancel();
    m_store.clear();
    m_rows.clear();
    m_allSlots.clear();
    rowsReplaced();
}

qint64 MemTable::writeInsert(std::vector<QVariant> &buffer)
{
    // The serial advances even when the AutoInc value is supplied: after rows 1 and 2, a row
    // posted with 10 uses up serial 3, and the next row gets 4.
    const qint64 id = ++m_serial;
    for (int column = 0; column < dataFieldCount(); ++column) {
        if (field(column).type() == FieldType::AutoInc && !buffer[size_t(column)].isValid())
            buffer[size_t(column)] = QVariant(id);
    }
    return id;
}

void MemTable::slotInserted(int slot, int beforeSlot)
{
    // Appending is the common case (a report's rows one after another): no
    // search through every row for it.
    if (beforeSlot < 0) {
        m_allSlots.push_back(slot);
        return;
    }
    const auto it = std::find(m_allSlots.begin(), m_allSlots.end(), beforeSlot);
    m_allSlots.insert(it, slot);
}

void MemTable::slotRemoved(int slot)
{
    m_allSlots.erase(std::remove(m_allSlots.begin(), m_allSlots.end(), slot), m_allSlots.end());
}

} // namespace db
