/*
 * Installs a lock in the data module for its lifetime and throws when the lines are locked.
 */
#include "ReceiptLineLock.h"

#include "DataModule.h"
#include "Messages.h"

ReceiptLineLock::ReceiptLineLock(TDM &dm, std::function<bool()> locked, QString refusal)
    : m_dm(dm), m_locked(std::move(locked)), m_refusal(std::move(refusal)), m_previous(dm.m_lineLock)
{
    m_dm.m_lineLock = this;
}

ReceiptLineLock::~ReceiptLineLock()
{
    // A newer lock that is still installed stays in place.
    if (m_dm.m_lineLock == this)
        m_dm.m_lineLock = m_previous;
}

void ReceiptLineLock::check() const
{
    if (m_locked && m_locked())
        throw msg::forbiddenRefusal(m_refusal);
}
