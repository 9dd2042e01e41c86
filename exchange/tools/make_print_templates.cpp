// Writes the workbook templates of the single-operation prints and of the
// account, day and client reports into the shipped files:
// Template/Чек.xlsx (receipt), Template/Счет на оплату.xlsx (PD-4 invoice),
// Template/Остатки на счетах.xlsx, Template/Остатки на счетах (по дням).xlsx
// and Template/По клиентам.xlsx.
#include "ReportData.h"
#include "XlsxBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

using report::XlsxBuilder;

namespace {

// One entry describes one sheet column for header(), band() and widths(), so the three must get
// the same list and the same firstColumn, or captions, placeholders and widths drift apart. The
// texts are plain pointers that are not copied, which suits the string literals used here; they
// are read as UTF-8.
struct Column {
    const char *caption;
    const char *field; // "{{<alias>.<field>}}"; empty: nothing in the band
    XlsxBuilder::Style style;
    double width;
};

// Turns a 1-based column number into its letter for a formula: 1 gives "A", 13 gives "M". It adds
// to the code of "A", so the number must lie between 1 and 26; there are no two-letter columns.
QString letter(int column)
{
    return QString(QChar(u'A' + column - 1));
}

// Captions take the Header style whatever style their column has; Column::style is for the band
// below.
void header(XlsxBuilder &b, int sheet, int row, const QList<Column> &columns, int firstColumn = 1)
{
    for (int c = 0; c < columns.size(); ++c)
        b.setText(sheet, row, firstColumn + c, QString::fromUtf8(columns.at(c).caption), XlsxBuilder::Header);
}

// Writes one row of placeholders, each in its column's style: alias "Split" with field "Pay" gives
// "{{Split.Pay}}". The alias and the field names must match the data the report is filled with. An
// empty field leaves its cell unwritten, but the pointer must not be null, as its first character
// is read.
void band(XlsxBuilder &b, int sheet, int row, const QString &alias, const QList<Column> &columns,
          int firstColumn = 1)
{
    for (int c = 0; c < columns.size(); ++c) {
        if (*columns.at(c).field)
            b.setText(sheet, row, firstColumn + c,
                      QStringLiteral("{{%1.%2}}").arg(alias, QString::fromUtf8(columns.at(c).field)),
                      columns.at(c).style);
    }
}

// A sheet column has one width for all its rows, so where two bands share columns the last call
// decides; masterDetail() relies on this.
void widths(XlsxBuilder &b, int sheet, const QList<Column> &columns, int firstColumn = 1)
{
    for (int c = 0; c < columns.size(); ++c)
        b.setColumnWidth(sheet, firstColumn + c, columns.at(c).width);
}

// The receipt: the operation (band SourceRange of "Pay") with its lines
// (band DetailSource of "Split") and the receipt's total.
void receipt(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(QStringLiteral("Чек"));
    b.setText(s, 1, 1, QStringLiteral("Товарный чек"), XlsxBuilder::Title);
    b.setText(s, 2, 1, QStringLiteral("{{Title1}}"));
    b.merge(s, 2, 1, 2, 5);
    const struct {
        const char *caption;
        const char *value;
        XlsxBuilder::Style style;
    } lines[] = {
        {"Дата", "{{Pay.DATE_M}}", XlsxBuilder::DateTime},
        {"Статья", "{{Pay.NOpText}}", XlsxBuilder::Plain},
        {"Счет", "{{Pay.SchetText}}", XlsxBuilder::Plain},
        {"Клиент", "{{Pay.ClientName}}", XlsxBuilder::Plain},
        {"Проект", "{{Pay.txtDolg}}", XlsxBuilder::Plain},
        {"Доход", "{{Pay.IN}}", XlsxBuilder::Number},
        {"Расход", "{{Pay.OUT}}", XlsxBuilder::Number},
        {"Валюта", "{{Pay.ValutaText}}", XlsxBuilder::Plain},
        {"Комментарий", "{{Pay.MEMO}}", XlsxBuilder::Plain},
    };
    int row = 4;
    // The nine lines below take rows 4 to 12. The first row is kept because SourceRange starts
    // there, while `row` moves on.
    const int first = row;
    for (const auto &line : lines) {
        b.setText(s, row, 1, QString::fromUtf8(line.caption), XlsxBuilder::Bold);
        b.setText(s, row, 2, QString::fromUtf8(line.value), line.style);
        b.merge(s, row, 2, row, 4);
        ++row;
    }
    const QList<Column> columns{
        {"Позиция", "text_Pay", XlsxBuilder::Plain, 34},    {"Цена", "Pay", XlsxBuilder::Number, 12},
        {"Количество", "CountPay", XlsxBuilder::Plain, 11}, {"Сумма", "Pay_and_Kol", XlsxBuilder::Number, 13},
        {"Описание", "Descript", XlsxBuilder::Plain, 20},
    };
    // The loop left `row` at 13, which stays blank; the captions go to row 14, the detail band to
    // 15 and the total to 16.
    ++row;
    header(b, s, row, columns);
    const int lineRow = ++row;
    band(b, s, lineRow, QStringLiteral("Split"), columns);
    widths(b, s, columns);
    b.defineName(QStringLiteral("DetailSource"), s, lineRow, 1, lineRow, int(columns.size()));
    const int total = ++row;
    b.setText(s, total, 1, QStringLiteral("Итого по чеку"), XlsxBuilder::Bold);
    // Column 4 and the letter D both stand for "Pay_and_Kol", the fourth entry of `columns`; if
    // that entry moves, both must change. With the band in row 15 the formula is SUM(D15:D15), a
    // range over the detail row and not a plain cell reference.
    b.setFormula(s, total, 4, QStringLiteral("SUM(D%1:D%1)").arg(lineRow), XlsxBuilder::NumberBold);
    // The outer band runs from the first operation line to the total, here A4:E16, so it encloses
    // DetailSource in row 15 and the total belongs to the operation.
    b.defineName(QStringLiteral("SourceRange"), s, first, 1, total, int(columns.size()));
    b.save(path);
}

// The bank payment form PD-4: the notice and the receipt of one payment to
// the client (band SourceRange of "Client") from the family.
void invoice(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(QStringLiteral("ПД-4"));
    b.setColumnWidth(s, 1, 14);
    b.setColumnWidth(s, 2, 26);
    b.setColumnWidth(s, 3, 22);
    b.setColumnWidth(s, 4, 30);
    b.setText(s, 1, 1, QStringLiteral("Форма № ПД-4"), XlsxBuilder::Title);
    int row = 3;
    const int first = row;
    // Both halves of the form carry the same placeholders, so the notice and the receipt show the
    // same payment. The half's name stands in column 1 beside its first line.
    for (const char *part : {"Извещение", "Квитанция"}) {
        b.setText(s, row, 1, QString::fromUtf8(part), XlsxBuilder::Bold);
        const struct {
            const char *caption;
            const char *value;
        } lines[] = {
            {"Получатель платежа", "{{Client.Name}}"},
            {"ИНН получателя", "{{Client.INN}}"},
            {"Расчетный счет", "{{Client.PC}}"},
            {"Банк получателя", "{{Client.BANK}}"},
            {"Корр. счет", "{{Client.KC}}"},
            {"Реквизиты банка", "{{BankText}}"},
            {"Наименование платежа", "{{Client.TypePay}}"},
            {"Плательщик", "{{Payer}}"},
            {"Адрес плательщика", "{{Client.AdresPayer}}"},
            {"Сумма платежа", "{{Summ}}"},
        };
        for (const auto &line : lines) {
            b.setText(s, row, 2, QString::fromUtf8(line.caption), XlsxBuilder::Bold);
            b.setText(s, row, 3, QString::fromUtf8(line.value));
            b.merge(s, row, 3, row, 4);
            ++row;
        }
        b.setText(s, row, 2, QStringLiteral("Подпись плательщика"));
        b.setText(s, row, 3, QStringLiteral("______________________"));
        // One step goes past the signature row and one leaves a blank row between the halves: the
        // notice takes rows 3 to 13, the receipt 15 to 25.
        row += 2;
    }
    // After the second half `row` is 27, two past the last signature, so the band ends at row 25.
    // A change to the step at the end of the loop must be repeated here.
    b.defineName(QStringLiteral("SourceRange"), s, first, 1, row - 2, 4);
    b.save(path);
}

// "Остатки на счетах": the ticked accounts and folders (band SourceRange of "A").
void accountBalances(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(QStringLiteral("Остатки"));
    const QList<Column> columns{
        {"Тип", "Type_Acc", XlsxBuilder::Plain, 8},
        {"Счет", "Acc_Name", XlsxBuilder::Plain, 26},
        {"Валюта", "Acc_Currency", XlsxBuilder::Plain, 8},
        {"На начало", "Ass_Rem", XlsxBuilder::Number, 13},
        {"На конец", "Ass_Rem1", XlsxBuilder::Number, 13},
        {"На начало", "Rem_Calc", XlsxBuilder::Number, 13},
        {"На конец", "Rem_Calc1", XlsxBuilder::Number, 13},
        {"Валюта", "Currency_Calc", XlsxBuilder::Plain, 8},
    };
    b.setText(s, 1, 1, QStringLiteral("{{Title1}}"), XlsxBuilder::Title);
    b.merge(s, 1, 1, 1, int(columns.size()));
    b.setText(s, 2, 1, QStringLiteral("Отчетный период: с {{DateStart}} по {{DateFinish}}"));
    b.merge(s, 2, 1, 2, int(columns.size()));
    // The balances under the currency they are in.
    b.setText(s, 3, 4, QStringLiteral("В валюте счета"), XlsxBuilder::Header);
    // The empty text gives the Header style to the second cell of the pair, which the merge then
    // covers. The pairs 4-5 and 6-7 are the balance columns of `columns`; reordering that list
    // means moving these captions too.
    b.setText(s, 3, 5, QString(), XlsxBuilder::Header);
    b.merge(s, 3, 4, 3, 5);
    b.setText(s, 3, 6, QStringLiteral("В валюте отчета"), XlsxBuilder::Header);
    b.setText(s, 3, 7, QString(), XlsxBuilder::Header);
    b.merge(s, 3, 6, 3, 7);
    header(b, s, 4, columns);
    band(b, s, 5, QStringLiteral("A"), columns);
    widths(b, s, columns);
    // The band is the single row 5, so the title, the period and both caption rows stay outside
    // it.
    b.defineName(QStringLiteral("SourceRange"), s, 5, 1, 5, int(columns.size()));
    b.save(path);
}

// The list is built on the first call and shared by both master-detail reports, so a change here
// alters both files. Positions matter: with the detail starting in sheet column 2, "inWork" and
// "outWork" land in columns 13 and 14, which the totals of masterDetail() name by number.
const QList<Column> &detailColumns()
{
    static const QList<Column> columns{
        {"Дата", "DatePay", XlsxBuilder::DateTime, 16},
        {"Статья", "Article", XlsxBuilder::Plain, 22},
        {"Проект", "Project", XlsxBuilder::Plain, 16},
        {"Счет", "Account", XlsxBuilder::Plain, 16},
        {"Клиент", "Contragent", XlsxBuilder::Plain, 18},
        {"Комментарий", "Comment", XlsxBuilder::Plain, 26},
        {"Валюта", "Currency", XlsxBuilder::Plain, 8},
        {"Курс", "CurrencyRate", XlsxBuilder::Plain, 8},
        {"Доход", "in", XlsxBuilder::Number, 13},
        {"Расход", "out", XlsxBuilder::Number, 13},
        {"Состояние", "state", XlsxBuilder::Plain, 13},
        {"Доход (валюта отчета)", "inWork", XlsxBuilder::Number, 14},
        {"Расход (валюта отчета)", "outWork", XlsxBuilder::Number, 14},
    };
    return columns;
}

// A master band (SourceRange) of one row per master with its operations
// (DetailRange) under it; the detail starts in column 2.
void masterDetail(const QString &path, const QString &sheetName, const QString &alias,
                  const QList<Column> &master, bool totals)
{
    XlsxBuilder b;
    const int s = b.addSheet(sheetName);
    const QList<Column> &detail = detailColumns();
    // Column 1 belongs to the master alone, so the 13 detail columns end at sheet column 14. The
    // merges and both named ranges use this as their right edge.
    const int last = 1 + int(detail.size());
    b.setText(s, 1, 1, QStringLiteral("{{Title1}}"), XlsxBuilder::Title);
    b.merge(s, 1, 1, 1, last);
    b.setText(s, 2, 1,
              QStringLiteral(
                  "Отчетный период: с {{DateStart}} по {{DateFinish}}; валюта отчета: {{CurrencyName}}"));
    b.merge(s, 2, 1, 2, last);
    header(b, s, 4, master);
    // The detail captions start in column 2; this fills the corner to their left with the same
    // Header style.
    b.setText(s, 5, 1, QString(), XlsxBuilder::Header);
    header(b, s, 5, detail, 2);
    band(b, s, 6, alias, master);
    band(b, s, 7, QStringLiteral("DaysDetail"), detail, 2);
    b.setColumnWidth(s, 1, 10);
    widths(b, s, detail, 2);
    // Master and detail share the sheet columns, so each shared one takes the wider of the two
    // needs. Sheet column c + 1 holds detail entry c - 1; column 1 has no detail and keeps at
    // least 10. The client name asks for 30 and gets it, the day number asks for 8 and gets 10.
    // This must follow widths(), which would overwrite the result, and `master` may have at most
    // one entry more than the detail list.
    for (int c = 0; c < master.size(); ++c)
        b.setColumnWidth(s, c + 1, std::max(master.at(c).width, c == 0 ? 10.0 : detail.at(c - 1).width));
    b.defineName(QStringLiteral("DetailRange"), s, 7, 2, 7, last);
    // The master's band covers its own row 6 and the detail row 7 from column 1 on, so DetailRange
    // (B7:N7) lies wholly inside it. Row 8 is outside, which makes the totals belong to the whole
    // report and not to one master.
    b.defineName(QStringLiteral("SourceRange"), s, 6, 1, 7, last);
    if (totals) {
        // Totals in the report's currency, of actual operations: the columns
        // of the operation's own currency mix currencies and plans.
        b.setText(s, 8, 1, QStringLiteral("Итого"), XlsxBuilder::Bold);
        // Columns 13 and 14 are M and N, giving SUM(M7:M7) and SUM(N7:N7). The first arg() fills
        // both "%1" places with the letter, the second both "%2" places with the detail row.
        for (const int c : {13, 14})
            b.setFormula(s, 8, c, QStringLiteral("SUM(%1%2:%1%2)").arg(letter(c)).arg(7),
                         XlsxBuilder::NumberBold);
    }
    b.save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument is accepted. Wrong usage ends with 2 before anything is written, a
    // ReportError with 1, success with 0.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_print_templates <share folder>\n");
        return 2;
    }
    const QDir share(QString::fromLocal8Bit(argv[1]));
    try {
        // The folder comes first because the five files are saved into it. They are built one
        // after another, so an error in one skips those after it.
        share.mkpath(QStringLiteral("Template"));
        receipt(share.filePath(QStringLiteral("Template/Чек.xlsx")));
        invoice(share.filePath(QStringLiteral("Template/Счет на оплату.xlsx")));
        accountBalances(share.filePath(QStringLiteral("Template/Остатки на счетах.xlsx")));
        // The day report asks for no totals row, the client report below does. The alias passed
        // here, "Days" or "Contragent", becomes the prefix of the master's placeholders, while the
        // detail uses "DaysDetail" in both.
        masterDetail(share.filePath(QStringLiteral("Template/Остатки на счетах (по дням).xlsx")),
                     QStringLiteral("По дням"), QStringLiteral("Days"),
                     {{"День", "id_day", XlsxBuilder::Bold, 8},
                      {"Дата", "DateDay", XlsxBuilder::Date, 16},
                      {"Остаток утром", "PriceMorning", XlsxBuilder::NumberBold, 22},
                      {"Остаток вечером", "PriceEvening", XlsxBuilder::NumberBold, 16}},
                     false);
        masterDetail(share.filePath(QStringLiteral("Template/По клиентам.xlsx")),
                     QStringLiteral("По клиентам"), QStringLiteral("Contragent"),
                     {{"Клиент", "ClientName", XlsxBuilder::Bold, 30}}, true);
    } catch (const report::ReportError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
