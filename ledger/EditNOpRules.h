#pragma once
// The rules of the operation editor, without its window: netting of income
// and expense, the remembered input side of an article, the account and
// currency rules, New and Repeat, the cancel of an operation saved only for
// its receipt lines, and the edit lock. They work on the data module's
// operation row (Table1), which the caller has put into insert or edit.
#include "ReceiptLineLock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

class TDM;
namespace ini {
class IniFile;
}

namespace db {
class Table;
class Database;
} // namespace db

namespace editnop {

// How negative amounts are treated before two positive sides are netted:
// the editor moves a negative amount onto the other side; the group edit
// drops it (a negative typed into "Доход" of many rows is a slip, not an
// expense).
enum class NettingPolicy { MoveNegativeToOtherSide, DropNegative };

// Amounts after netting; 0 stands for an empty field.
struct NettedAmounts {
    double in = 0;
    double out = 0;
};

// At most one side stays above 0. Netted amounts are rounded to 2 decimals;
// an amount that was not netted keeps all its decimals.
NettedAmounts netAmounts(double in, double out, NettingPolicy policy);

// The input side an article remembers after an OK with these (netted)
// amounts: 77 when only the expense is filled, 1 when the expense is empty
// (also when both are), 0 when neither applies.
int inputSideAfterNetting(const NettedAmounts &amounts);

// The side an article's amount usually goes to: 1 income, 77 expense, as the
// article remembers it, else as its nearest folder with a side has it (the
// first book's "Доходы" is income, "Расходы" expense); 0 when none has one.
int UsualInputSide(TDM &dm, int articleId);

// The edit lock of the settings row: "P7" = 1 and a lock date ("LastModif")
// set. An operation dated before the lock date cannot change.
struct EditLock {
    bool on = false;
    QDateTime lockDate;
    // Reads the settings row (the data module's open row, else the file).
    static EditLock read(TDM &dm);
    // Whether the lock covers an operation of this date; an empty date
    // counts as `now`.
    bool covers(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime()) const;
    // Whether the lock covers the stored date of an operation row (a row
    // moved past the lock date in an editor is still locked by what was
    // stored). False for a row that is not stored.
    bool coversStored(db::Database &database, qint64 operationId,
                      const QDateTime &now = QDateTime::currentDateTime()) const;
};

// "Только чтение (Запрет на редактирование)" / "Редактирование разрешено".
QString readOnlyCaption();
QString editAllowedCaption();
// "Счет не определен!"
QString noAccountText();
// "Статья не определена!": OK, New and Repeat refuse an operation without an
// article as they refuse one without an account.
QString noArticleText();

// The editor's options (checked menu items), remembered in Ledgora.ini in
// the section "TfmEditNOp", keys "<component>_Checked".
struct EditNOpOptions {
    bool NSetToDay = false;
    bool NPlanCheck = false;
    bool NCopyComent = false;
    bool NNewRateForDuble = false;
    bool CtrlN1 = false;
    bool NCopySplit = true;
    bool nCurrTime = true;
    bool NQueryCount = true;
    bool NGroupImage = false;
    bool cbSaveData = false;
    // Sizes and places, remembered with the checks: the article last clicked
    // in the receipt's tree ("cxDBTreeList1_Tag"), the height of the article
    // page ("cxPageControl_NOP_Height", 0 = the layout's own) and the
    // drop-down width and row count of the client, project and article trees
    // ("dxDBLookupTreeView1_DropDownWidth" ... "_DropDownRows"; width 0 = the
    // box's own).
    int treeTag = 0;
    int articlePageHeight = 0;
    struct DropDown {
        int width = 0;
        int rows = 16;
    };
    DropDown dropDowns[3];

    // Besides its own section, save() writes the key "nCurrTime" ("ON" or
    // "OFF") into the section "DM".
    void load(const ini::IniFile &ini);
    void save(ini::IniFile &ini) const;
};

// The currency of an account's opening remainder ("Remainder_Curr"); 0 when
// the account or its currency is unknown.
int accountCurrency(db::Database &database, int accountId);

// A new operation row on `account` takes the account's currency ("ID_Currency")
// and, when above 0, its rate ("RateID_Currency"); without an account, or
// with one the directory lacks, it takes `otherCurrency` (1 when none).
void presetAccountCurrency(TDM &dm, db::Table &row, int account, int otherCurrency);

// One opening of the editor on the data module's Table1.
// One write of the editor that saves its new row together with other rows
// in a single transaction (the first receipt line, Repeat's copy with its
// lines). When that transaction rolls back, the file takes the row back and
// hands its key out again, but the datasets that took part still hold what
// was written: the row with its key, the lines, the project balances.
// restore() puts them back in step with the file: a new row becomes unsaved
// again with what was typed, the lines and balances are read again, and the
// session forgets a key it no longer owns. It never throws.
class RolledBackWrite {
public:
    RolledBackWrite(TDM &dm, db::Table &row, int &splitOwnerId);
    void restore();

private:
    TDM &m_dm;
    db::Table &m_row;
    int &m_splitOwnerId;
    int m_splitOwnerBefore;
    bool m_newRow;
    QList<std::pair<QString, QVariant>> m_typed; // the new row's data fields
};

class OperationEditSession {
public:
    // For its life the session holds the receipt lines' edit lock: a line of
    // an operation isLocked() covers is refused wherever it is edited.
    explicit OperationEditSession(TDM &dm);
    OperationEditSession(const OperationEditSession &) = delete;
    OperationEditSession &operator=(const OperationEditSession &) = delete;

    enum class Result { Done, NoAccount, NoArticle, Locked };

    EditNOpOptions options;
    // "ID_NOP_M" of an operation the editor saved for its receipt lines or
    // whose lines Repeat copied; Cancel deletes it with its lines.
    int SplitOwnerID = 0;
    // Amount preset by PresetArticleByTag, written at show.
    double PresetAmount = 0;
    // The clock (tests set a fixed one).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // The article picker New runs for the new row (the window sets it);
    // when empty, or when `pickerEnabled` is false, New carries the article.
    std::function<void()> pickArticle;
    bool pickerEnabled = true;

    db::Table &row() const;

    // The current row's date is covered by the edit lock.
    bool isLocked() const;
    EditLock lock() const { return EditLock::read(m_dm); }

    // The first required field the row lacks: the account (NoAccount), then
    // the article (NoArticle); Done when it has both.
    Result missingRequired() const;
    // OK without closing: account and article check, netting, the input side the
    // article will remember, the saved date for the next operation, the
    // planned mark of a future date. Writes nothing: Save does. Refuses
    // (Locked) a row the edit lock covers; changes nothing then.
    Result Ok();
    // The write of one OK: the row (when editing) and the input side Ok()
    // settled for its article, in one transaction: both are stored or
    // neither. Answers whether the row was new. A failed save throws (the
    // save-error rule has reported it) and leaves the row in the editor.
    bool Save();
    // Saves the current row and starts the next one carrying the client,
    // project, mark, planned flag, currency and account (and the article
    // when there is no picker).
    Result New();
    // Saves the current row and starts its copy; with NCopySplit the copy is
    // saved at once and gets the receipt lines. One transaction: a failure
    // leaves the file as it was and the editor on the original (re-read from
    // the file; a new one as typed).
    Result Repeat();
    // Deletes the operation saved only for its lines (SplitOwnerID) together
    // with its lines, in one transaction; the caller cancels the rest.
    void Cancel();

    // "Curs" := the rate of "Valuta" on "DATE_M".
    void CurrencyRule();
    // The account's currency becomes the row's ("Valuta"), then CurrencyRule.
    void AccountChosen();
    // The article picker's choice: article, project (respecting the
    // caller's preset project), mark, default amount.
    void ArticlePicked(int articleId);
    // The article chosen in the drop-down tree: its default project wins.
    void ArticleChosenInTree(int articleId);
    // "ID_NOP" := the first article whose "SysTag1" is the code (0 when none).
    void SelectArticleByTag(int tag);
    void PresetArticleByTag(int tag, double amount);
    // Show step: a service article's sign fixes the side; PresetAmount goes
    // there. Answers the sign (-1 expense only, 1 income only, else 0).
    int ApplyArticleSign();
    // Which amount edit takes the focus: 1 income, 2 expense.
    int FocusSide(bool incomeEnabled, bool expenseEnabled);

private:
    Result saveForNext(const QStringList &carried, QVariantList &values);
    // `showSaved`: the journal moves to the saved row and the panel is
    // recomputed at once (else the caller does it after its write).
    int startNext(const QStringList &carried, const QVariantList &values, bool showSaved = true);
    void showInJournal(int operation);
    void ensureEditing();
    void copyLines(int fromOperation, int toOperation);
    // After a repeat that was rolled back: the editor is back on the stored
    // operation as the file holds it.
    void backOnStored(int stored);

    TDM &m_dm;
    ReceiptLineLock m_lineLock;
    // The input side Ok() settled, written by Save (article 0: none).
    struct InputSide {
        int article = 0;
        int side = 0;
    } m_inputSide;
};

} // namespace editnop
