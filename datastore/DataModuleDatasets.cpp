// The datasets of the data module: their creation in catalogue order with
// orders, filters and master-detail links, their lookup and calculated
// fields, and the binding of the rules to them.
#include "BalanceRule.h"
#include "DataModule.h"
#include "Languageconst.h"
#include "SQLModule.h"
#include "ServiceArticles.h"

using db::FieldType;

void TDM::destroyDatasets()
{
    for (db::DataSource *source : m_dataSources)
        source->setDataset(nullptr);
    m_datasets.clear();
    m_openAllSets.clear();
    // Details and lookups reach their masters: the dependants go first.
    qMidle.reset();
    Rate_for_Date.reset();
    qPrvList.reset();
    tPrvList.reset();
    tPrvDetail.reset();
    tPrv.reset();
    tbl_b_lim.reset();
    tSplit_Q1.reset();
    tSplit.reset();
    ShedulerRes.reset();
    tblScheduler.reset();
    qDolgOstatok_Folder.reset();
    Query1.reset();
    tblBudget.reset();
    tblReceipt.reset();
    qDolgOstatokPercent.reset();
    Table_Curse.reset();
    qMaxPeriod.reset();
    tblPeriod.reset();
    qOST_Shet.reset();
    qDolgOstatok.reset();
    tblDolg.reset();
    Table_nop_free.reset();
    qSchet_Sort.reset();
    Table_FirmInfo.reset();
    Table_Schet.reset();
    Table_Money.reset();
    Table1.reset();
    Table_NOP.reset();
    Table_NOP_Client.reset();
}

namespace {

// Makes the data module's datasets on one connection and lists them in
// creation order (the catalogue's), and those OpenAllDataSets opens.
struct DatasetMaker {
    db::Database &database;
    std::vector<db::Dataset *> &all;
    std::vector<db::Dataset *> &openedByOpenAll;

    db::Table &table(std::unique_ptr<db::Table> &member, const char *name, const char *tableName,
                     bool opened = true)
    {
        member = std::make_unique<db::Table>(database, QString::fromUtf8(tableName));
        member->setName(QString::fromUtf8(name));
        all.push_back(member.get());
        if (opened)
            openedByOpenAll.push_back(member.get());
        return *member;
    }
    db::Query &query(std::unique_ptr<db::Query> &member, const char *name, const QString &sql, bool opened)
    {
        member = std::make_unique<db::Query>(database, sql);
        member->setName(QString::fromUtf8(name));
        all.push_back(member.get());
        if (opened)
            openedByOpenAll.push_back(member.get());
        return *member;
    }
};

// Clients, articles, the operation being edited, currencies, accounts, the
// household row.
void createDirectorySets(TDM &dm, DatasetMaker &make)
{
    make.table(dm.Table_NOP_Client, "Table_NOP_Client", "NOpClient")
        .setIndexName(QStringLiteral("SortIndex"));
    dm.Table_NOP_Client->setFiltered(true);

    make.table(dm.Table_NOP, "Table_NOP", "NOp").setIndexName(QStringLiteral("NameIndex"));
    dm.Table_NOP->setFilter(QStringLiteral("VisibleIND<>-1"));

    // The one operation being entered or edited: its filter stays on, so a
    // start reads no operation; callers position it by key, and a locate
    // reaches the operation through the engine.
    make.table(dm.Table1, "Table1", "NOpM").setIndexFieldNames(QStringLiteral("ID_NOP_M"));
    dm.Table1->setFilter(QStringLiteral("ID_NOP_M = (-1)"));
    dm.Table1->setFiltered(true);
    dm.Table1->setSeekOutsideFilter(true);

    make.table(dm.Table_Money, "Table_Money", "Money").setIndexFieldNames(QStringLiteral("ID"));

    make.table(dm.Table_Schet, "Table_Schet", "Schet")
        .setIndexFieldNames(QStringLiteral("SysTag1;SchetName"));
    dm.Table_Schet->setFiltered(true);

    make.table(dm.Table_FirmInfo, "Table_FirmInfo", "Family");

    // Accounts whose "Visible_IND" is empty count as visible: an empty number reads 0.
    make.query(dm.qSchet_Sort, "qSchet_Sort",
               QStringLiteral("SELECT \"SchetName\", \"ID\", \"SysTag1\" FROM \"Schet\" "
                              "WHERE IFNULL(\"Visible_IND\", 0) = 0 "
                              "ORDER BY \"SysTag1\", \"SchetName\" COLLATE ru_nocase"),
               true);

    make.table(dm.Table_nop_free, "Table_nop_free", "NOp").setIndexName(QStringLiteral("NameIndex"));
}

// Projects with their balances, account moves, periods, rates, receipts.
void createProjectAndPeriodSets(TDM &dm, DatasetMaker &make)
{
    make.table(dm.tblDolg, "tblDolg", "Dolg").setIndexFieldNames(QStringLiteral("ISFOLDER;Dolg_Text_Thema"));
    // The state is text holding a number: "8", " 8" and "8.0" are all closed.
    dm.tblDolg->setFilter(QStringLiteral("CAST(Dolg_State AS INTEGER) <> 8"));
    dm.tblDolg->setFiltered(true);

    // A project's balance and its interest (BalanceRule.h). Opened by the
    // caller that sets the project: opened without one they would read
    // every operation to add up nothing.
    make.query(dm.qDolgOstatok, "qDolgOstatok",
               datastore::projectSumsSql(datastore::ProjectPart::Balance,
                                         QStringLiteral("N.\"SysTag1\" = :D"), true),
               false);

    // The accounts' moves come from the operations' totals (written into a
    // temporary table before each opening), not from a pass over the rows.
    make.query(
        dm.qOST_Shet, "qOST_Shet",
        QStringLiteral("SELECT S.\"ID\" AS \"ID\", TOTAL(N.\"IN\" * M.\"CC\") AS \"IN_RUS\", "
                       "TOTAL(N.\"OUT\" * M.\"CC\") AS \"OUT_RUS\" FROM temp.\"ledgora_account_moves\" N "
                       "INNER JOIN \"Money\" M ON (N.\"Valuta\" = M.\"ID\") "
                       "INNER JOIN \"Schet\" S ON (N.\"Schet\" = S.\"ID\") GROUP BY S.\"ID\""),
        false);
    dm.qOST_Shet->setKeyFields(QStringLiteral("ID"));

    make.table(dm.tblPeriod, "tblPeriod", "Period").setIndexFieldNames(QStringLiteral("Period_D1"));
    dm.tblPeriod->setFilter(QStringLiteral("Participation = 1"));

    make.query(dm.qMaxPeriod, "qMaxPeriod",
               QStringLiteral("SELECT MAX(\"Period_D2\") AS \"MaxDate\" FROM \"Period\""), true);

    // Years of daily rates: the currency window shows them newest first and
    // reads the pages its grid shows; a rate on a date is asked of the
    // engine (RateHistory), never looked up here.
    make.table(dm.Table_Curse, "Table_Curse", "Curs").setIndexName(QStringLiteral("CurrencyDateIndex"));
    dm.Table_Curse->setFetchOnDemand(TDM::RatePageRows);

    make.query(dm.qDolgOstatokPercent, "qDolgOstatokPercent",
               datastore::projectSumsSql(datastore::ProjectPart::Interest,
                                         QStringLiteral("N.\"SysTag1\" = :D"), true),
               false);

    make.table(dm.tblReceipt, "tblReceipt", "Receipt").setIndexFieldNames(QStringLiteral("Id_Dolg"));
}

// Budgets, the journal, the planner and the receipt lines.
void createJournalSets(TDM &dm, DatasetMaker &make)
{
    make.table(dm.tblBudget, "tblBudget", "Budget").setIndexFieldNames(QStringLiteral("Budget_id"));

    make.table(dm.Query1, "Query1", "NOpM").setIndexName(QStringLiteral("DateIndex"));
    dm.Query1->setFilter(QStringLiteral("ID_NOP_M = (-1)"));
    dm.Query1->setFiltered(true);
    // A journal over years of operations reads the rows the grid shows, a
    // few screens at a time, not every row its period selects.
    dm.Query1->setFetchOnDemand(TDM::JournalPageRows);
    // Its count, asked at every reading, comes from the kept sums for the
    // main window's filters: a few thousand rows rather than the period's.
    dm.Query1->setRowCounter([&dm] { return dm.JournalCountFromSums(); });
    // The hits of a search, read in its order for their count and sums:
    // its pages are read by their ids.
    dm.Query1->setRowIdsSource([&dm] { return dm.JournalHitIds(); });
    // The walk that counted a choice read the rows outside it: the rows'
    // places among the table's follow from those.
    dm.Query1->setNarrowingOf([&dm](const QString &fromWhere, const db::NamedParams &params) {
        return dm.JournalNarrowing(fromWhere, params);
    });

    make.query(dm.qDolgOstatok_Folder, "qDolgOstatok_Folder",
               datastore::projectSumsSql(datastore::ProjectPart::Balance, QStringLiteral("%DF")), false);
    dm.qDolgOstatok_Folder->setMacro(QStringLiteral("DF"), QStringLiteral("0=0"));

    // The planner reads its rows through its own statements; this table
    // carries the planner rows' new-row rule and holds none of them.
    make.table(dm.tblScheduler, "tblScheduler", "tblScheduler")
        .setIndexFieldNames(QStringLiteral("ID;ParentID"));
    dm.tblScheduler->setFilter(QStringLiteral("ID = (-1)"));
    dm.tblScheduler->setFiltered(true);
    make.table(dm.ShedulerRes, "ShedulerRes", "shedulerres").setIndexFieldNames(QStringLiteral("ResourceID"));

    make.table(dm.tSplit, "tSplit", "Split").setIndexFieldNames(QStringLiteral("Id_NOP_M"));
    // Every receipt line of the book: opened by a caller that wants them all,
    // never by the start.
    make.table(dm.tSplit_Q1, "tSplit_Q1", "Split", false)
        .setIndexFieldNames(QStringLiteral("Id_NOP_M;Id_Trade;Id_NOP"));

    make.table(dm.tbl_b_lim, "tbl_b_lim", "b_lim")
        .setIndexFieldNames(QStringLiteral("Budget_id;ISFOLDER;B_Name"));
    dm.tbl_b_lim->setFiltered(true);
}

// Budget positions, posting scenarios and postings.
void createPostingSets(TDM &dm, DatasetMaker &make)
{
    make.table(dm.tPrv, "tPrv", "tPrv").setIndexFieldNames(QStringLiteral("Id_Parent;Prv_Sort"));
    make.table(dm.tPrvDetail, "tPrvDetail", "tPrvDetail")
        .setIndexFieldNames(QStringLiteral("Prv_id;PrvDet_Sort;Id_Nop"));
    // The one posting being edited, like dm.Table1: its filter stays on, so a
    // start reads no posting; the posting editor positions it by key, and
    // the journal's posting names ask the engine for the postings it shows.
    make.table(dm.tPrvList, "tPrvList", "tPrvList").setIndexFieldNames(QStringLiteral("PrvDate;Id_Prv"));
    dm.tPrvList->setFilter(QStringLiteral("Id_PrvList = (-1)"));
    dm.tPrvList->setFiltered(true);
    dm.tPrvList->setSeekOutsideFilter(true);
    make.table(dm.qPrvList, "qPrvList", "tPrvList").setIndexFieldNames(QStringLiteral("PrvDate;Id_Prv"));
    dm.qPrvList->setFilter(QStringLiteral("Id_PrvList = 0"));
    dm.qPrvList->setFiltered(true);
    // Years of postings shown as "all": the grid reads the pages it shows,
    // as the operations journal does.
    dm.qPrvList->setFetchOnDemand(TDM::JournalPageRows);
}

// The rates on a date in memory and the averages query.
void createMemoryAndAverageSets(TDM &dm, DatasetMaker &make)
{
    dm.Rate_for_Date = std::make_unique<db::MemTable>();
    dm.Rate_for_Date->setName(QStringLiteral("Rate_for_Date"));
    dm.Rate_for_Date->addField(QStringLiteral("ID_Curr"), FieldType::Integer);
    dm.Rate_for_Date->addField(QStringLiteral("CurCurs"), FieldType::Float);
    make.all.push_back(dm.Rate_for_Date.get());

    // Ordinary articles carry no service code: an empty code is not a debt
    // article.
    make.query(
        dm.qMidle, "qMidle",
        QStringLiteral("SELECT Nop.\"DESCR\" AS \"DESCR\", TOTAL(Nopm.\"IN\" * M.\"CurCurs\") AS \"SUM_IN\", "
                       "TOTAL(Nopm.\"OUT\" * M.\"CurCurs\") AS \"SUM_OUT\", Nop.\"ID_NOP\" AS \"ID_NOP\", "
                       "Nop_parent.\"DESCR\" AS \"DESCR_Parent\" FROM \"NOpM\" Nopm "
                       "INNER JOIN \"NOp\" Nop ON (Nopm.\"ID_NOP\" = Nop.\"ID_NOP\") "
                       "INNER JOIN \"Money\" M ON (Nopm.\"Valuta\" = M.\"ID\") "
                       "LEFT OUTER JOIN \"NOp\" Nop_parent ON (Nop.\"ID_PARENT\" = Nop_parent.\"ID_NOP\") "
                       "WHERE (Nopm.\"DATE_M\" >= :D1 AND Nopm.\"DATE_M\" < :D2) AND %SCH AND %M AND "
                       "(:D = 1 OR IFNULL(Nop.\"SysTag1\", 0) NOT IN ") +
            datastore::service::debtCodesSql() +
            QStringLiteral(") GROUP BY Nop.\"ID_NOP\", Nop.\"DESCR\", Nop_parent.\"DESCR\" %SORT"),
        false);
    dm.qMidle->setMacro(QStringLiteral("SCH"), QStringLiteral("0=0"));
    dm.qMidle->setMacro(QStringLiteral("M"), QStringLiteral("0=0"));
    dm.SetAveragesSort(TDM::AveragesSort::Default);
    dm.qMidle->setKeyFields(QStringLiteral("ID_NOP"));
    dm.qMidle->setFiltered(true);
}

} // namespace

void TDM::createDatasets()
{
    DatasetMaker make{*m_db, m_datasets, m_openAllSets};
    createDirectorySets(*this, make);
    createProjectAndPeriodSets(*this, make);
    createJournalSets(*this, make);
    createPostingSets(*this, make);
    createMemoryAndAverageSets(*this, make);

    pointDataSources();

    Table_Curse->setMasterSource(DS_Money, QStringLiteral("ID"), QStringLiteral("ID_Money"));
    tblReceipt->setMasterSource(ds_tblDolg, QStringLiteral("Id_Dolg"), QStringLiteral("Id_Dolg"));
    tSplit->setMasterSource(DataSource1, QStringLiteral("ID_NOP_M"), QStringLiteral("Id_NOP_M"));
    tbl_b_lim->setMasterSource(ds_tblBudget, QStringLiteral("Budget_id"), QStringLiteral("Budget_id"));
    tPrvDetail->setMasterSource(ds_tPrv, QStringLiteral("Prv_id"), QStringLiteral("Prv_id"));
}

void TDM::pointDataSources()
{
    DataSource1->setDataset(Table1.get());
    DS_NOP_Client->setDataset(Table_NOP_Client.get());
    DS_NOP->setDataset(Table_NOP.get());
    DS_Money->setDataset(Table_Money.get());
    DS_Schet->setDataset(Table_Schet.get());
    DS_FInfo->setDataset(Table_FirmInfo.get());
    ds_tblDolg->setDataset(tblDolg.get());
    ds_tblPeriod->setDataset(tblPeriod.get());
    DS_Curse->setDataset(Table_Curse.get());
    ds_tblReceipt->setDataset(tblReceipt.get());
    ds_tblBudget->setDataset(tblBudget.get());
    ds_Query1->setDataset(Query1.get());
    ds_tblScheduler->setDataset(tblScheduler.get());
    dsShedulerRes->setDataset(ShedulerRes.get());
    ds_tSplit->setDataset(tSplit.get());
    ds_tSplit_Q1->setDataset(tSplit_Q1.get());
    ds_tbl_b_lim->setDataset(tbl_b_lim.get());
    ds_tPrv->setDataset(tPrv.get());
    ds_tPrvDetail->setDataset(tPrvDetail.get());
    ds_tPrvList->setDataset(tPrvList.get());
    ds_qPrvList->setDataset(qPrvList.get());
    ds_qMidle->setDataset(qMidle.get());
}

namespace {

const QString Desc = QStringLiteral("DESCR");

// A lookup of an article's field. Article texts come from the unfiltered
// article table, so a hidden service article still reads while the article
// directory hides it.
void addArticleLookup(TDM &dm, db::Dataset &set, const char *name, FieldType type, int size,
                      const char *result)
{
    set.addLookupField(QString::fromUtf8(name), type, size, QStringLiteral("ID_NOP"), *dm.Table_nop_free,
                       QStringLiteral("ID_NOP"), QString::fromUtf8(result));
}

void defineArticleAndOperationFields(TDM &dm)
{
    // Articles: whether the default project is a folder, and the tree picture.
    dm.Table_NOP->addLookupField(QStringLiteral("typeObjDolg"), FieldType::String, 1, QStringLiteral("Tag1"),
                                 *dm.tblDolg, QStringLiteral("Id_Dolg"), QStringLiteral("ISFOLDER"));
    dm.Table_NOP->addCalculatedField(QStringLiteral("img_Tree"), FieldType::Integer);
    // The article's default amount reads as every amount of the program
    // ("12 345,50") wherever the articles are listed.
    dm.Table_NOP->fieldByName(QStringLiteral("DefSumm")).setDisplayFormat(tx::lg_mask_currency());

    // The operation being edited.
    addArticleLookup(dm, *dm.Table1, "nop_Visible", FieldType::Integer, 0, "VisibleIND");
    addArticleLookup(dm, *dm.Table1, "nop_sys1", FieldType::Integer, 0, "SysTag1");
    addArticleLookup(dm, *dm.Table1, "nop_sys2", FieldType::Integer, 0, "SysTag2");
    addArticleLookup(dm, *dm.Table1, "nop_sys3", FieldType::Integer, 0, "SysTag3");
    addArticleLookup(dm, *dm.Table1, "id_default_project", FieldType::Integer, 0, "Tag1");
    addArticleLookup(dm, *dm.Table1, "NOpText", FieldType::String, 128, "DESCR");
    dm.Table1->addLookupField(QStringLiteral("txtDolg"), FieldType::String, 128, QStringLiteral("SysTag1"),
                              *dm.tblDolg, QStringLiteral("Id_Dolg"), QStringLiteral("Dolg_Text_Thema"));
    dm.Table1->addLookupField(QStringLiteral("SchetText"), FieldType::String, 128, QStringLiteral("Schet"),
                              *dm.qSchet_Sort, QStringLiteral("ID"), QStringLiteral("SchetName"));
    dm.Table1->addLookupField(QStringLiteral("ClientName"), FieldType::String, 128, QStringLiteral("CLIENT"),
                              *dm.Table_NOP_Client, QStringLiteral("ID_CLIENT_NOP"), QStringLiteral("Name"));
    dm.Table1->addLookupField(QStringLiteral("ValutaText"), FieldType::String, 16, QStringLiteral("Valuta"),
                              *dm.Table_Money, QStringLiteral("ID"), QStringLiteral("CODE"));
}

void defineAccountFields(TDM &dm)
{
    // Accounts: currency codes, balances and the rates of the balance date.
    dm.Table_Schet->addLookupField(QStringLiteral("txt_DefCurrency"), FieldType::String, 16,
                                   QStringLiteral("ID_Currency"), *dm.Table_Money, QStringLiteral("ID"),
                                   QStringLiteral("CODE"));
    dm.Table_Schet->addLookupField(QStringLiteral("txt_Remain_Curr"), FieldType::String, 16,
                                   QStringLiteral("Remainder_Curr"), *dm.Table_Money, QStringLiteral("ID"),
                                   QStringLiteral("CODE"));
    dm.qOST_Shet->addCalculatedField(QStringLiteral("IN_OUT_RUS"), FieldType::Float);
    dm.Table_Schet->addLookupField(QStringLiteral("Ost_RUS"), FieldType::Float, 0, QStringLiteral("ID"),
                                   *dm.qOST_Shet, QStringLiteral("ID"), QStringLiteral("IN_OUT_RUS"));
    db::Dataset *folderBalances =
        dm.FolderBalanceTable ? dm.FolderBalanceTable : (SQLM ? &SQLM->tbl_FolderOST() : nullptr);
    if (folderBalances)
        dm.Table_Schet->addLookupField(QStringLiteral("OstFolder_RUS"), FieldType::Float, 0,
                                       QStringLiteral("ID"), *folderBalances, QStringLiteral("id_Ass"),
                                       QStringLiteral("Summ_Rus"));
    else
        dm.Table_Schet->addCalculatedField(QStringLiteral("OstFolder_RUS"), FieldType::Float);
    dm.Table_Schet->addLookupField(QStringLiteral("CurrRem_Rate"), FieldType::Float, 0,
                                   QStringLiteral("Remainder_Curr"), *dm.Rate_for_Date,
                                   QStringLiteral("ID_Curr"), QStringLiteral("CurCurs"));
    dm.Table_Schet->addLookupField(QStringLiteral("RateID_Currency"), FieldType::Float, 0,
                                   QStringLiteral("ID_Currency"), *dm.Rate_for_Date,
                                   QStringLiteral("ID_Curr"), QStringLiteral("CurCurs"));
    dm.Table_Schet->addCalculatedField(QStringLiteral("OST_currency"), FieldType::Float);
    dm.Table_Schet->addCalculatedField(QStringLiteral("OST_currence_TXT"), FieldType::String, 64);
    dm.Table_Schet->addCalculatedField(QStringLiteral("OST_MAIN_currence_TXT"), FieldType::String, 64);
    dm.Table_Schet->addCalculatedField(QStringLiteral("ColorOst"), FieldType::Integer);

    dm.Table_FirmInfo->addLookupField(QStringLiteral("ClientTetx"), FieldType::String, 128,
                                      QStringLiteral("Client"), *dm.Table_NOP_Client,
                                      QStringLiteral("ID_CLIENT_NOP"), QStringLiteral("Name"));

    // What the currency list's columns are called wherever a grid shows them.
    dm.Table_Money->fieldByName(QStringLiteral("CODE")).setDisplayLabel(QStringLiteral("Валюта"));
    dm.Table_Money->fieldByName(QStringLiteral("DESCR"))
        .setDisplayLabel(QStringLiteral("Полное наименование"));
}

void defineProjectFields(TDM &dm)
{
    // Projects.
    dm.tblDolg->addLookupField(QStringLiteral("txtCurrency"), FieldType::String, 16,
                               QStringLiteral("Dolg_id_Currency"), *dm.Table_Money, QStringLiteral("ID"),
                               QStringLiteral("CODE"));
    dm.tblDolg->addLookupField(QStringLiteral("rate_currency"), FieldType::Float, 0,
                               QStringLiteral("Dolg_id_Currency"), *dm.Table_Money, QStringLiteral("ID"),
                               QStringLiteral("CurCurs"));
    dm.tblDolg->addCalculatedField(QStringLiteral("img_Tree"), FieldType::Integer);
    dm.tblDolg->addCalculatedField(QStringLiteral("tColor"), FieldType::Integer);
    dm.tblDolg->addCalculatedField(QStringLiteral("SUM_currency"), FieldType::String, 64);
    dm.tblReceipt->addLookupField(QStringLiteral("txt_Currency"), FieldType::String, 16,
                                  QStringLiteral("Id_Currency"), *dm.Table_Money, QStringLiteral("ID"),
                                  QStringLiteral("CODE"));
    // What the project and receipt fields are called wherever a grid or a
    // card shows them.
    const struct {
        db::Table *table;
        const char *field;
        const char *label;
    } projectLabels[] = {
        {dm.tblDolg.get(), "Dolg_Text_Thema", "Наименование"},
        {dm.tblDolg.get(), "ImageIndex", "Метка"},
        {dm.tblDolg.get(), "Dolg_Type", "Тип"},
        {dm.tblDolg.get(), "Dolg_Contragent", "Контрагент"},
        {dm.tblDolg.get(), "Dolg_State", "Состояние"},
        {dm.tblDolg.get(), "Dolg_Date_Start", "Дата Создания"},
        {dm.tblDolg.get(), "Dolg_Date_Finish", "Дата последнего платежа"},
        {dm.tblDolg.get(), "Tag1", "Ставка %"},
        {dm.tblDolg.get(), "SUM_Value", "Остаток"},
        {dm.tblDolg.get(), "Dolg_Memo", "Примечание"},
        {dm.tblDolg.get(), "fSys1", "Сумма долга"},
        {dm.tblDolg.get(), "fSys2", "Счет по умолчанию"},
        {dm.tblDolg.get(), "ExpirationDate", "Дата погашения"},
        {dm.tblReceipt.get(), "Date_receipt", "Дата подписи"},
        {dm.tblReceipt.get(), "Name_receipt", "Наименование"},
        {dm.tblReceipt.get(), "Summ", "Сумма долга"},
        {dm.tblReceipt.get(), "txt_Currency", "Валюта"},
        {dm.tblReceipt.get(), "Date_back", "Дата расчета"},
        {dm.tblReceipt.get(), "Memo1", "Особые обстоятельства:"},
        {dm.tblReceipt.get(), "Memo2", "Порядок выплаты"},
        {dm.tblReceipt.get(), "Memo3", "Примечание"},
        // The currency window's rate grid.
        {dm.Table_Curse.get(), "Curs", "Курс"},
        {dm.Table_Curse.get(), "Date", "Дата"},
    };
    for (const auto &entry : projectLabels)
        entry.table->fieldByName(QString::fromLatin1(entry.field))
            .setDisplayLabel(QString::fromUtf8(entry.label));
}

void defineJournalFields(TDM &dm)
{
    // The journal.
    dm.Query1->addLookupField(QStringLiteral("ClientName"), FieldType::String, 128, QStringLiteral("CLIENT"),
                              *dm.Table_NOP_Client, QStringLiteral("ID_CLIENT_NOP"), QStringLiteral("Name"));
    dm.Query1->addLookupField(QStringLiteral("clParent"), FieldType::Integer, 0, QStringLiteral("CLIENT"),
                              *dm.Table_NOP_Client, QStringLiteral("ID_CLIENT_NOP"),
                              QStringLiteral("ID_PARENT"));
    dm.Query1->addLookupField(QStringLiteral("clGroup"), FieldType::String, 128, QStringLiteral("clParent"),
                              *dm.Table_NOP_Client, QStringLiteral("ID_CLIENT_NOP"), QStringLiteral("Name"));
    addArticleLookup(dm, *dm.Query1, "NOpText", FieldType::String, 128, "DESCR");
    addArticleLookup(dm, *dm.Query1, "nopParent", FieldType::Integer, 0, "ID_PARENT");
    addArticleLookup(dm, *dm.Query1, "tColor", FieldType::Float, 0, "tColor");
    addArticleLookup(dm, *dm.Query1, "tColorFont", FieldType::Float, 0, "tColorFont");
    dm.Query1->addLookupField(QStringLiteral("NOpGroupText"), FieldType::String, 128,
                              QStringLiteral("nopParent"), *dm.Table_nop_free, QStringLiteral("ID_NOP"),
                              Desc);
    dm.Query1->addLookupField(QStringLiteral("SchetText"), FieldType::String, 128, QStringLiteral("Schet"),
                              *dm.Table_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    dm.Query1->addLookupField(QStringLiteral("shParent"), FieldType::Integer, 0, QStringLiteral("Schet"),
                              *dm.Table_Schet, QStringLiteral("ID"), QStringLiteral("ID_PARENT"));
    dm.Query1->addLookupField(QStringLiteral("shGroup"), FieldType::String, 128, QStringLiteral("shParent"),
                              *dm.Table_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    dm.Query1->addLookupField(QStringLiteral("txtDolg"), FieldType::String, 128, QStringLiteral("SysTag1"),
                              *dm.tblDolg, QStringLiteral("Id_Dolg"), QStringLiteral("Dolg_Text_Thema"));
    dm.Query1->addLookupField(QStringLiteral("prParent"), FieldType::Integer, 0, QStringLiteral("SysTag1"),
                              *dm.tblDolg, QStringLiteral("Id_Dolg"), QStringLiteral("ID_PARENT"));
    dm.Query1->addLookupField(QStringLiteral("prGroup"), FieldType::String, 128, QStringLiteral("prParent"),
                              *dm.tblDolg, QStringLiteral("Id_Dolg"), QStringLiteral("Dolg_Text_Thema"));
    dm.Query1->addLookupField(QStringLiteral("ValutaText"), FieldType::String, 16, QStringLiteral("Valuta"),
                              *dm.Table_Money, QStringLiteral("ID"), QStringLiteral("CODE"));
    dm.Query1->addLookupField(QStringLiteral("Rate_ToDay"), FieldType::Float, 0, QStringLiteral("Valuta"),
                              *dm.Table_Money, QStringLiteral("ID"), QStringLiteral("CurCurs"));
    // The posting's scenario name: its scenario comes from the posting row
    // (asked of the engine by key, the postings table holding none), the
    // name from the scenarios.
    dm.Query1->addLookupField(QStringLiteral("prvScenario"), FieldType::Integer, 0,
                              QStringLiteral("id_PrvList"), *dm.tPrvList, QStringLiteral("Id_PrvList"),
                              QStringLiteral("Id_Prv"));
    dm.Query1->addLookupField(QStringLiteral("txtPrv"), FieldType::String, 128, QStringLiteral("prvScenario"),
                              *dm.tPrv, QStringLiteral("Prv_id"), QStringLiteral("Prv_Name"));
    const struct {
        const char *name;
        FieldType type;
        int size;
    } journalFields[] = {
        {"ClientName_copy", FieldType::String, 64},
        {"DateOnly", FieldType::Date, 0},
        {"Image_Type", FieldType::Integer, 0},
        {"txtTypeInOut", FieldType::String, 32},
        {"InRUS", FieldType::Float, 0},
        {"OutRus", FieldType::Float, 0},
        {"IN_OUT_abs", FieldType::Float, 0},
        {"CompleteImage", FieldType::Integer, 0},
        {"In_Out_rus", FieldType::Float, 0},
        {"IN_Currency", FieldType::Float, 0},
        {"OUT_Currency", FieldType::Float, 0},
        {"Ballance_Currency", FieldType::Float, 0},
        {"Ballance_Currency_Dolg", FieldType::Float, 0},
        {"fYear", FieldType::String, 16},
        {"fMonth", FieldType::String, 32},
        {"txt_GroupPay_copy", FieldType::String, 128},
        {"txtGroup_SH", FieldType::String, 128},
        {"txtGroup_CL", FieldType::String, 128},
        {"txtGroup_PR", FieldType::String, 128},
        {"txtDayWeek", FieldType::String, 32},
        {"NOPDESCR_Template", FieldType::String, 128},
        {"Query1PLAN_IND_txt", FieldType::String, 24},
        {"txt_state_rec", FieldType::String, 32},
    };
    for (const auto &field : journalFields)
        dm.Query1->addCalculatedField(QString::fromUtf8(field.name), field.type, field.size);
}

void defineReceiptLineAndAverageFields(TDM &dm)
{
    // Receipt lines: the article and its group, the line's amount.
    for (db::Table *split : {dm.tSplit.get(), dm.tSplit_Q1.get()}) {
        addArticleLookup(dm, *split, "txtNop", FieldType::String, 128, "DESCR");
        split->addLookupField(QStringLiteral("nopParent"), FieldType::Integer, 0, QStringLiteral("Id_NOP"),
                              *dm.Table_nop_free, QStringLiteral("ID_NOP"), QStringLiteral("ID_PARENT"));
        split->addLookupField(QStringLiteral("txtNopGroup"), FieldType::String, 128,
                              QStringLiteral("nopParent"), *dm.Table_nop_free, QStringLiteral("ID_NOP"),
                              Desc);
        split->addCalculatedField(QStringLiteral("text_Pay"), FieldType::String, 260);
        split->addCalculatedField(QStringLiteral("Pay_and_Kol"), FieldType::Float);
    }

    // The averages.
    for (const char *name : {"Sum_IN_WorkCurrence", "Sum_OUT_WorkCurrence", "mid_Day_in", "mid_Week_in",
                             "mid_Dec_in", "mid_Month_in", "mid_Year_in", "mid_Day_out", "mid_Week_out",
                             "mid_Dec_out", "mid_Month_out", "mid_Year_out"}) {
        dm.qMidle->addCalculatedField(QString::fromUtf8(name), FieldType::Float)
            .setDisplayFormat(QStringLiteral("#,##0.00"));
    }
}

} // namespace

void TDM::defineFields()
{
    defineArticleAndOperationFields(*this);
    defineAccountFields(*this);
    defineProjectFields(*this);
    defineJournalFields(*this);
    defineReceiptLineAndAverageFields(*this);
}

namespace {

// A rule of the data module as a dataset's event.
std::function<void(db::Dataset &)> ruleOf(TDM *dm, void (TDM::*handler)(db::Dataset &))
{
    return [dm, handler](db::Dataset &set) { (dm->*handler)(set); };
}

} // namespace

void TDM::bindRules()
{
    bindSavingRules();
    bindDirectoryAndJournalRules();
    bindTotalsAndDetailRules();
}

void TDM::bindSavingRules()
{
    using Set = db::Dataset;
    for (db::Dataset *set : m_datasets) {
        if (set == Rate_for_Date.get() || !set->canModify())
            continue;
        set->beforeClose = ruleOf(this, &TDM::PostBeforeClose);
        // A failed rate save is the rate window's to handle.
        if (set != Table_Curse.get())
            set->onPostError = [this](Set &failed, const std::exception &error) {
                return PostError(failed, error);
            };
    }
}

void TDM::bindDirectoryAndJournalRules()
{
    const auto rule = [this](void (TDM::*handler)(db::Dataset &)) { return ruleOf(this, handler); };
    Table_NOP_Client->onNewRecord = rule(&TDM::Table_NOP_ClientNewRecord);
    Table_NOP_Client->beforePost = rule(&TDM::Table_NOP_ClientBeforePost);

    Table_NOP->afterOpen = rule(&TDM::Table_NOPAfterOpen);
    Table_NOP->onNewRecord = rule(&TDM::Table_NOPNewRecord);
    Table_NOP->beforePost = rule(&TDM::Table_NOPBeforePost);
    Table_NOP->afterPost = rule(&TDM::Table_NOPAfterPost);
    Table_NOP->onCalcFields = rule(&TDM::Table_NOPCalcFields);

    Table1->onNewRecord = rule(&TDM::Table1NewRecord);
    Table1->beforePost = rule(&TDM::Table1BeforePost);
    Table1->beforeEdit = rule(&TDM::Table1BeforeEdit);
    Table1->afterPost = rule(&TDM::Table1AfterPost);
    Table1->beforeDelete = rule(&TDM::Table1BeforeDelete);
    Table1->afterDelete = rule(&TDM::RefreshOst);

    Table_Money->beforePost = rule(&TDM::Table_MoneyBeforePost);

    Table_Schet->onNewRecord = rule(&TDM::Table_SchetNewRecord);
    Table_Schet->beforePost = rule(&TDM::Table_SchetBeforePost);
    Table_Schet->afterPost = rule(&TDM::RefreshSchet);
    Table_Schet->afterDelete = rule(&TDM::RefreshSchet);
    Table_Schet->onCalcFields = rule(&TDM::Table_SchetCalcFields);

    Table_FirmInfo->afterOpen = rule(&TDM::Table_FirmInfoAfterOpen);
    Table_FirmInfo->beforePost = rule(&TDM::Table_FirmInfoBeforePost);

    tblDolg->onNewRecord = rule(&TDM::tblDolgNewRecord);
    tblDolg->beforePost = rule(&TDM::tblDolgBeforePost);
    tblDolg->onCalcFields = rule(&TDM::tblDolgCalcFields);
}

void TDM::bindTotalsAndDetailRules()
{
    using Set = db::Dataset;
    const auto rule = [this](void (TDM::*handler)(db::Dataset &)) { return ruleOf(this, handler); };
    qOST_Shet->beforeOpen = rule(&TDM::qOST_ShetBeforeOpen);
    qOST_Shet->onCalcFields = rule(&TDM::qOST_ShetCalcFields);

    tblPeriod->onNewRecord = rule(&TDM::tblPeriodNewRecord);
    tblPeriod->beforePost = rule(&TDM::tblPeriodBeforePost);

    Table_Curse->beforeInsert = rule(&TDM::Table_CurseBeforeInsert);
    Table_Curse->onNewRecord = rule(&TDM::Table_CurseNewRecord);
    Table_Curse->beforePost = rule(&TDM::Table_CurseBeforePost);
    Table_Curse->afterPost = rule(&TDM::Table_CurseAfterPost);
    Table_Curse->afterDelete = rule(&TDM::Modif);

    tblReceipt->onNewRecord = rule(&TDM::tblReceiptNewRecord);

    Query1->onCalcFields = rule(&TDM::Query1CalcFields);
    Query1->beforeDelete = rule(&TDM::Query1BeforeDelete);
    Query1->afterDelete = rule(&TDM::RefreshOst);

    tblScheduler->onNewRecord = rule(&TDM::tblSchedulerNewRecord);

    tSplit->onNewRecord = rule(&TDM::tSplitNewRecord);
    tSplit->beforePost = rule(&TDM::tSplitBeforePost);
    tSplit->beforeDelete = rule(&TDM::tSplitBeforeDelete);
    tSplit->onCalcFields = rule(&TDM::tSplitCalcFields);
    tSplit->afterPost = rule(&TDM::update_SplitQ1);
    tSplit->afterDelete = rule(&TDM::update_SplitQ1);
    tSplit_Q1->onCalcFields = rule(&TDM::tSplitCalcFields);

    // The posting tables carry the row stamps; the postings code adds its
    // own rules on top (and keeps the stamp).
    for (db::Table *stamped : {tPrv.get(), tPrvDetail.get(), tPrvList.get(), qPrvList.get()})
        stamped->beforePost = [](Set &set) { StampRecord(set); };

    qMidle->onCalcFields = rule(&TDM::qMidleCalcFields);
    qMidle->onFilterRecord = [this](Set &set) { return qMidleFilterRecord(set); };
}
