#pragma once
// The receipt lines' side of the edit lock. An operation edit session owns
// one for its life; while it lives, the data module's receipt lines (tSplit)
// ask it before a line is saved or deleted, so a line of a locked operation
// stays as it is whoever asks: the line dialog, the grid's in-place editing
// or a command. Locks nest: the last made is the one asked.
#include "Refusal.h"

#include <QString>
#include <functional>

class TDM;

class ReceiptLineLock {
public:
    // `locked` answers whether the lines may not change now; `refusal` is
    // the text the refused user reads.
    ReceiptLineLock(TDM &dm, std::function<bool()> locked, QString refusal);
    ~ReceiptLineLock();
    ReceiptLineLock(const ReceiptLineLock &) = delete;
    ReceiptLineLock &operator=(const ReceiptLineLock &) = delete;

    // Throws the refusal (a forbidden action) when the lines are locked.
    void check() const;

private:
    TDM &m_dm;
    std::function<bool()> m_locked;
    QString m_refusal;
    const ReceiptLineLock *m_previous;
};
