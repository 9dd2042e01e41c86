#pragma once
// The journal commands that need no editor: relocating the journal on an
// operation, deleting the focused row, the selected rows or the last
// entered operation, and copying the selected rows to the clipboard. Every
// question and refusal goes through the program's message boxes.
#include <QDateTime>
#include <QObject>
#include <functional>

class JournalGrid;
class MainServices;
class TDM;

class JournalCommands : public QObject {
    Q_OBJECT
public:
    JournalCommands(TDM &dm, JournalGrid *grid, MainServices *main, QObject *parent = nullptr);

    // Refreshes the journal and puts it on the operation; false when the
    // journal does not hold it.
    bool LocateJournalRecord(int operationId);
    // "Удалить": the selected rows while multiple selection is on, else the
    // focused row. Answers the number of rows removed.
    int DeleteExecute();
    // "Удалить последнюю запись".
    int aDeleteEndRecExecute();
    void aCopyToCBExecute();
    // "Изменить" for an ordinary operation: the editor on TDM::Table1, saved
    // on OK and the journal relocated on it. A transfer row opens the
    // transfer dialog (runTransferEditor); postings have their own editor.
    // Answers whether the operation editor saved.
    bool EditExecute(QWidget *owner = nullptr);
    // "Новая запись": a new row of TDM::Table1 on the filtered account (a
    // folder or none: the settings' default account) in its currency, the
    // editor, saved on OK and located. Answers the new row's ID (0 when
    // cancelled) and its date, for the period rule.
    struct Inserted {
        qint64 id = 0;
        QDateTime date;
    };
    Inserted InsertExecute(QWidget *owner, int accountFilterId, bool planned);
    // Shows the operation editor (TDM::Table1 in edit) and answers its
    // QDialog result; tests replace it.
    std::function<int(QWidget *owner, const QString &caption, bool isNew)> runEditor;
    // Opens the transfer dialog on the transfer of a journal row; the main
    // window sets it. While it is empty, transfers are not opened here.
    std::function<void(QWidget *owner, qint64 journalRowId)> runTransferEditor;

private:
    int deleteOne();
    int deleteSelected();
    void afterDelete();
    qint64 focusedId() const;

    TDM &m_dm;
    JournalGrid *m_grid;
    MainServices *m_main;
};
