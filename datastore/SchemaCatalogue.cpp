#include "SchemaCatalogue.h"

#include "OperationSums.h"

namespace datastore {

namespace {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::TableDef;

// Short builders so that each layout reads like the table it describes.
FieldDef A(const char *name)
{
    return {QString::fromUtf8(name), FieldType::AutoInc, 0};
}
FieldDef I(const char *name)
{
    return {QString::fromUtf8(name), FieldType::Integer, 0};
}
FieldDef F(const char *name)
{
    return {QString::fromUtf8(name), FieldType::Float, 0};
}
FieldDef B(const char *name)
{
    return {QString::fromUtf8(name), FieldType::Boolean, 0};
}
FieldDef D(const char *name)
{
    return {QString::fromUtf8(name), FieldType::Date, 0};
}
FieldDef DT(const char *name)
{
    return {QString::fromUtf8(name), FieldType::DateTime, 0};
}
FieldDef S(const char *name, int size)
{
    return {QString::fromUtf8(name), FieldType::String, size};
}
FieldDef M(const char *name, int size)
{
    return {QString::fromUtf8(name), FieldType::Memo, size};
}
FieldDef X(const char *name)
{
    return {QString::fromUtf8(name), FieldType::Blob, 0};
}

// A secondary index; the field list is written as the ";"-separated text
// the rest of the program uses for it.
IndexDef index(const char *name, const char *fields, bool descending = false)
{
    IndexDef def;
    def.name = QString::fromUtf8(name);
    def.fields = db::splitFieldList(QString::fromUtf8(fields));
    def.descending = descending;
    return def;
}

IndexDef reminderIndex()
{
    IndexDef def = index("ReminderIndex", "Schet;DATE_M;Valuta;PLAN_IND;IN;OUT;Curs;Complete");
    def.where = reminderCondition();
    return def;
}

IndexDef uinIndex()
{
    IndexDef def = index("UinIndex", "UIN");
    def.asciiNoCase = true;
    def.caseInsensitive = false; // no table is ordered by it
    return def;
}

// The comments of the operations that have one, beside the account and the
// date a search's scope reads: a search by comment reads this narrow index
// (the chosen accounts' ranges of it, or all of it) instead of every row of
// the operations, the widest table of the book.
IndexDef commentIndex()
{
    IndexDef def = index("CommentIndex", "Schet;DATE_M;MEMO");
    def.caseInsensitive = false; // no table is ordered by it
    def.where = QStringLiteral("\"MEMO\" IS NOT NULL");
    return def;
}

enum Stamp { NotStamped = 0, Stamped = 1 };

TableDef table(const char *name, Stamp stamped, const char *primaryKey, QList<FieldDef> fields,
               QList<IndexDef> indexes = {})
{
    TableDef def;
    def.name = QString::fromUtf8(name);
    def.fields = std::move(fields);
    def.primaryKey = db::splitFieldList(QString::fromUtf8(primaryKey));
    def.indexes = std::move(indexes);
    def.stamped = stamped == Stamped;
    return def;
}

db::Catalogue buildDataFolderCatalogue()
{
    db::Catalogue c;

    c.add(table("Family", Stamped, "Family",
                {A("Family"),
                 S("Password", 64),
                 I("Shet"),
                 I("Client"),
                 S("FamilyName", 64),
                 S("Reserved", 64),
                 I("UpdateIntenet"),
                 I("DefSys1"),
                 I("DefSys2"),
                 I("DefSys3"),
                 I("TagSys1"),
                 I("TagSys2"),
                 I("TagSys3"),
                 S("PATH_Autosave", 255),
                 S("A1", 128),
                 S("A2", 128),
                 S("A3", 128),
                 I("P0"),
                 I("P1"),
                 I("P2"),
                 I("P3"),
                 I("P4"),
                 I("P5"),
                 I("P6"),
                 I("P7"),
                 I("P8"),
                 I("P9"),
                 I("BankCheck"),
                 S("LabelCurr", 3),
                 S("BankScript", 255),
                 S("BankMaket", 255),
                 S("ProxyName", 128),
                 S("ProxyBypass", 128),
                 I("ProxyInd"),
                 S("GUID", 64),
                 DT("LastModif"),
                 S("VER", 32)}));

    c.add(table("Money", Stamped, "ID",
                {A("ID"), S("CODE", 16), S("DESCR", 32), F("CurCurs"), S("GUID", 64), DT("LastModif"),
                 F("CC"), F("CC1"), F("CC2"), F("CC3")},
                {index("CODE_Index", "CODE")}));

    c.add(table("Curs", NotStamped, "ID", {A("ID"), I("ID_Money"), F("Curs"), D("Date")},
                {index("DateIndex", "ID_Money;", true),
                 // A currency's rate on a date, and its rates newest first
                 // as the currency window shows them a page at a time, are
                 // one range of it, whatever the years of rates kept.
                 index("CurrencyDateIndex", "ID_Money;Date", true)}));

    c.add(
        table("NOpM", Stamped, "ID_NOP_M",
              {A("ID_NOP_M"),   I("ID_NOP"),     I("ImageType"),     I("IsMove"),       I("Schet"),
               I("CLIENT"),     F("IN"),         F("OUT"),           I("Valuta"),       F("Curs"),
               B("Complete"),   M("MEMO", 11),   I("PLAN_IND"),      I("SysTag1"),      I("SysTag2"),
               I("SysTag3"),    S("UIN", 32),    DT("DATE_M"),       I("CS"),           S("GUID", 64),
               DT("LastModif"), I("id_PrvList"), I("Art_PrvDetail"), I("id_PrvDetail"), I("temp_PrvDetail")},
              {index("DateIndex", "DATE_M;CLIENT"), index("PrvIndex", "id_PrvList;Art_PrvDetail"),
               // Holds every column a balance and the journal's footer sums
               // read, so that an account's sums are one range of the index
               // and never touch the rows.
               index("SchetIndex", "Schet;DATE_M;Valuta;PLAN_IND;IN;OUT;Curs"),
               // A project's balance is one range of it, not a pass over the
               // book (a save of a project's operation writes two balances),
               // and it holds every column the balance reads, so that the
               // range never touches the rows, spread over the whole file.
               index("ProjectIndex", "SysTag1;Valuta;ID_NOP;PLAN_IND;IN;OUT"),
               // The journal chosen by an article or a client (a leaf or a
               // folder, over some accounts or all of them): its rows, count
               // and footer sums are a few ranges of one of these, with every
               // column the count and the sums read, where the account index
               // would name every row of the book and the rows be looked up.
               index("ArticleIndex", "ID_NOP;Schet;DATE_M;Valuta;PLAN_IND;IN;OUT;Curs;Complete"),
               index("ClientIndex", "CLIENT;Schet;DATE_M;Valuta;PLAN_IND;IN;OUT;Curs;Complete"),
               // The same for the operations with a reminder ("с
               // \"Напоминанием\""), a few of the book, holding those alone.
               reminderIndex(),
               // An import skips the rows whose key the book holds in any
               // case: one probe per row, not a pass over the book.
               uinIndex(), commentIndex()}));

    c.add(table("NOp", Stamped, "ID_NOP",
                {A("ID_NOP"),     I("ID_PARENT"),  I("TYPE_NOP"),   S("ISFOLDER", 1),   I("VisibleIND"),
                 I("SysTag1"),    I("SysTag2"),    I("SysTag3"),    F("DefSumm"),       F("tColor"),
                 F("tColorFont"), I("SelectInd"),  I("Tag1"),       I("Tag2"),          I("Tag3"),
                 S("GUID", 64),   DT("LastModif"), S("DESCR", 128), S("DESCR_CS", 128), S("DESCR_MEMO", 255)},
                {index("NameIndex", "ID_PARENT;ISFOLDER;DESCR")}));

    c.add(
        table("NOpClient", Stamped, "ID_CLIENT_NOP",
              {A("ID_CLIENT_NOP"), I("ID_PARENT"), S("ISFOLDER", 1),     I("img_Tree"),    S("Adres", 255),
               S("Phone", 128),    I("SysTag1"),   F("fSys1"),           F("fSys2"),       F("fSys3"),
               F("fSys4"),         F("fSys5"),     S("GUID", 64),        DT("LastModif"),  S("FIO", 255),
               S("INN", 64),       S("PC", 32),    S("BANK", 255),       S("KC", 32),      S("INNBANK", 64),
               S("BIK", 32),       S("MFO", 32),   S("AdresPayer", 255), S("TypePay", 64), S("WWW", 255),
               S("Email", 64),     S("Prim", 255), F("SummDef"),         S("Name", 128),   S("Name_CS", 128)},
              {index("SortIndex", "SysTag1;Name"), index("PARENTIndex", "ID_CLIENT_NOP;ID_PARENT;")}));

    c.add(table("Schet", Stamped, "ID",
                {A("ID"),           I("Visible_IND"),    I("SysTag1"),    I("SysTag2"),
                 I("SysTag3"),      I("Remainder_Curr"), F("Remainder"),  I("ID_PARENT"),
                 S("ISFOLDER", 1),  I("ID_Currency"),    I("img_Tree"),   I("sysID"),
                 F("fSys1"),        F("fSys2"),          F("fSys3"),      F("fSys4"),
                 F("fSys5"),        S("GUID", 64),       DT("LastModif"), S("SchetName", 128),
                 S("Schet_CS", 128)},
                {index("SortIndex", "SysTag1;SchetName"), index("PARENTIndex", "ID;ID_PARENT;")}));

    c.add(table("Split", Stamped, "Id_Split",
                {A("Id_Split"), I("Id_NOP_M"), I("Id_NOP"), F("Pay"), F("CountPay"), I("Id_Trade"),
                 S("Descript", 128), I("Operation"), I("Tag1"), I("Tag2"), I("Tag3"), S("GUID", 64),
                 DT("LastModif")},
                {index("DetailIndex", "Id_NOP_M;Id_Trade;Id_NOP")}));

    c.add(table("Dolg", Stamped, "Id_Dolg",
                {A("Id_Dolg"),
                 I("ID_PARENT"),
                 S("ISFOLDER", 1),
                 I("ImageIndex"),
                 I("Dolg_Type"),
                 I("Dolg_id_Client"),
                 S("Dolg_Contragent", 128),
                 S("Dolg_State", 128),
                 D("Dolg_Date_Start"),
                 D("Dolg_Date_Finish"),
                 D("Dolg_Next_PayDate"),
                 S("Dolg_Text_Thema", 128),
                 I("Dolg_id_Currency"),
                 F("Dolg_Cur_Rate"),
                 I("Id_Shet"),
                 I("Tag2"),
                 I("Tag3"),
                 F("SUM_Value"),
                 M("Dolg_Memo", 16),
                 F("fPercent"),
                 F("fSys1"),
                 F("fSys2"),
                 F("fSys3"),
                 D("ExpirationDate"),
                 I("Tag1Temp"),
                 F("Tag1"),
                 S("GUID", 64),
                 DT("LastModif")},
                {index("Date_Index", "Dolg_Date_Start;Dolg_Text_Thema"),
                 index("Name_Index", "ISFOLDER;Dolg_Text_Thema")}));

    c.add(table("Receipt", NotStamped, "Id_receipt",
                {A("Id_receipt"), I("Id_Dolg"), D("Date_receipt"), S("Name_receipt", 128), S("Text1", 255),
                 S("Text2", 255), S("Text3", 255), S("Text4", 255), S("Text5", 255), F("Summ"),
                 I("Id_Currency"), D("Date_back"), M("Memo1", 12), M("Memo2", 12), M("Memo3", 12), I("Tag1"),
                 I("Tag2"), I("Tag3")},
                {index("DateIndex", "Id_Dolg;Date_receipt;Name_receipt")}));

    c.add(table("Period", NotStamped, "Id_Period",
                {A("Id_Period"), S("Period_Name", 64), D("Period_D1"), D("Period_D2"), I("Participation"),
                 M("Memo", 16), I("SysTag1"), I("SysTag2"), I("SysTag3")},
                {index("Date1Index", "Period_D1")}));

    c.add(table("Budget", NotStamped, "Budget_id",
                {A("Budget_id"),     I("ID_PARENT"),    S("ISFOLDER", 1),  S("Budget_NAME", 128),
                 I("Budget_Type"),   I("Budget_Image"), I("Budget_Label"), D("Budget_Start"),
                 D("Budget_Finish"), F("Budget_IN"),    F("Budget_OUT"),   M("Budget_MEMO", 12),
                 I("Budget_Tag01"),  I("Budget_Tag02"), I("Budget_Tag03"), I("Budget_Tag04"),
                 I("Budget_Tag05"),  I("Budget_Tag06"), I("Budget_Tag07"), I("Budget_Tag08"),
                 I("Budget_Tag09"),  I("Budget_Tag10"), I("Budget_Tag11")}));

    c.add(
        table("BudgetM", NotStamped, "BudgetM_id",
              {A("BudgetM_id"),       I("Budget_Budget_id"), I("BudgetM_id_nop"),    I("BudgetM_Type"),
               F("BudgetM_IN"),       F("BudgetM_OUT"),      F("BudgetM_PercentIN"), F("BudgetM_PercentOUT"),
               M("BudgetM_Memo", 12), I("BudgetM_State"),    I("BudgetM_Tag01"),     I("BudgetM_Tag02"),
               I("BudgetM_Tag03"),    I("BudgetM_Tag04"),    I("BudgetM_Tag05"),     I("BudgetM_Tag06"),
               I("BudgetM_Tag07"),    I("BudgetM_Tag08"),    I("BudgetM_Tag09"),     I("BudgetM_Tag10"),
               I("BudgetM_Tag11")}));

    c.add(table("b_lim", NotStamped, "B_id",
                {A("B_id"),
                 I("Id_Parent"),
                 I("Budget_id"),
                 S("ISFOLDER", 1),
                 I("B_check"),
                 S("B_Name", 128),
                 I("B_id_Nop"),
                 I("B_lim_type"),
                 F("B_lim_ValuePlus"),
                 F("B_lim_ValueMinus"),
                 F("B_fact_ValuePlus"),
                 F("B_fact_ValueMinus"),
                 F("B_fact_PercentPlus"),
                 F("B_fact_PercentMinus"),
                 F("B_PlanPlus"),
                 F("B_PlanMinus"),
                 F("B_GroupPlus"),
                 F("B_GroupMinus"),
                 F("B_GroupPlanPlus"),
                 F("B_GroupPlanMinus"),
                 I("B_color"),
                 S("B_memo", 128)},
                {index("NameIndex", "Budget_id;ISFOLDER;B_Name")}));

    // The counter field carries the key in SQLite (see createTableSql); the
    // pair stays the declared key, and it is unique since "ID" alone is.
    c.add(table("tblScheduler", NotStamped, "ID;ParentID",
                {A("ID"),
                 I("ParentID"),
                 I("Type"),
                 DT("Start"),
                 DT("Finish"),
                 I("Options"),
                 S("Caption", 255),
                 I("RecurrenceIndex"),
                 X("RecurrenceInfo"),
                 I("ResourceID"),
                 S("Location", 255),
                 S("Message", 255),
                 I("Reminder"),
                 I("State"),
                 I("LabelColor"),
                 I("MyReminder"),
                 I("MyState"),
                 I("MyType"),
                 I("MyShcet"),
                 I("MyProject"),
                 I("MyClient"),
                 I("MyNOP"),
                 I("MyProvide"),
                 I("MyCurrency"),
                 I("MySchetSource"),
                 I("MySchetDistance"),
                 F("MyIN"),
                 F("MyOUT"),
                 M("MyComment", 12),
                 I("MyEndID_Move"),
                 I("Tag1"),
                 I("Tag2"),
                 I("Tag3"),
                 DT("MyReminderTime"),
                 DT("MyNextRemainder"),
                 I("CS")}));

    c.add(table("shedulerres", NotStamped, "ResourceID", {I("ResourceID"), S("ResourceName", 255)}));

    c.add(table("tPrv", Stamped, "Prv_id",
                {A("Prv_id"),
                 I("Id_Parent"),
                 S("ISFOLDER", 1),
                 I("Id_DefClient"),
                 I("Id_DefProject"),
                 I("Img_ind"),
                 S("Prv_Name", 128),
                 I("Prv_Sort"),
                 S("Prv_def_VarName", 32),
                 F("Prv_def_Value"),
                 I("Prv_def_Curr"),
                 S("Prv_Var1_Name", 32),
                 S("Prv_Var1_Val", 255),
                 S("Prv_Var2_Name", 32),
                 S("Prv_Var2_Val", 255),
                 S("Prv_Var3_Name", 32),
                 S("Prv_Var3_Val", 255),
                 M("Prv_Memo", 12),
                 I("Tag1"),
                 I("Tag2"),
                 I("Tag3"),
                 S("TxtState", 128),
                 S("GUID", 64),
                 DT("LastModif")},
                {index("ParentIndex", "Id_Parent;Prv_Sort")}));

    c.add(table("tPrvDetail", Stamped, "PrvDet_id",
                {A("PrvDet_id"), I("Prv_id"), I("PrvDet_Type"), I("Id_Nop"), I("Id_Schet"), I("PrvDet_Sort"),
                 I("PrvDet_ConvertInd"), I("PrvDet_ConvertCurr"), M("PrvDet_Formula", 12), I("Tag1"),
                 I("Tag2"), I("Tag3"), F("CalcValueN"), S("CalcValueS", 32), S("GUID", 64), DT("LastModif")},
                {index("SortIndex", "Prv_id;PrvDet_Sort;Id_Nop")}));

    c.add(table("tPrvList", Stamped, "Id_PrvList",
                {A("Id_PrvList"), DT("PrvDate"), I("Id_Prv"), I("Id_Prj"), I("Id_Client"), F("PrvValue"),
                 I("PrvCurr"), M("PrvMemo", 12), S("GUID", 64), DT("LastModif"), I("PrvPlan"), I("PrvTag1"),
                 I("PrvTag2"), I("PrvTag3")},
                {index("DateIndex", "PrvDate;Id_Prv")}));

    c.add(table("comment_list", NotStamped, "Id_comment",
                {A("Id_comment"), I("Type_comment"), I("Id_Sort"), S("Text", 255)},
                {index("SortIndex", "Id_Sort;Text")}));

    // The chart tab's article list; it lies in the data folder like the rest.
    c.add(table("tListArticle", NotStamped, "Id_list_art",
                {A("Id_list_art"), I("Id_Art"), S("NameArt", 128), I("Sys1"), I("Sys2"), I("Sys3")}));

    c.addDerived(OperationSums::tableName());
    c.addDerived(OperationSums::daysTableName());
    return c;
}

db::Catalogue buildBaseListCatalogue()
{
    db::Catalogue c;
    c.add(table(
        "baselist", NotStamped, "Id_base",
        {A("Id_base"), S("Name_base", 128), S("Path_base", 255), I("Def"), I("Tag1"), I("Tag2"), I("Tag3")}));
    return c;
}

} // namespace

QString reminderCondition()
{
    return QStringLiteral("\"Complete\" = 1");
}

const db::Catalogue &dataFolderCatalogue()
{
    static const db::Catalogue catalogue = buildDataFolderCatalogue();
    return catalogue;
}

const db::Catalogue &baseListCatalogue()
{
    static const db::Catalogue catalogue = buildBaseListCatalogue();
    return catalogue;
}

QStringList coreTableNames()
{
    return {QStringLiteral("Schet"), QStringLiteral("NOp"), QStringLiteral("NOpClient"),
            QStringLiteral("NOpM"), QStringLiteral("tPrvList")};
}

QStringList secondaryTableNames()
{
    return {QStringLiteral("comment_list"), QStringLiteral("tPrvList"), QStringLiteral("tPrv"),
            QStringLiteral("tPrvDetail"),   QStringLiteral("Split"),    QStringLiteral("Dolg"),
            QStringLiteral("Period"),       QStringLiteral("Receipt"),  QStringLiteral("BudgetM"),
            QStringLiteral("Budget"),       QStringLiteral("b_lim"),    QStringLiteral("shedulerres"),
            QStringLiteral("tblScheduler")};
}

} // namespace datastore
