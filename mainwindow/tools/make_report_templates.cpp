// Writes the workbook templates of the main window's reports into the
// shipped files: Template/Ледгора.xlsx (summary), Template/Ледгора
// (чеки).xlsx (receipt lines), Template/Журнал.xlsx (transaction log),
// Template/Статистика проектов.xlsx (project statistics), the sample of
// "My Report", and the two document templates of the short report,
// Template/Отчет.html and Template/Отчет (по курсу сделок).html, which
// differ only in the sentence that names the rates.
#include "ReportData.h"
#include "XlsxBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

using report::XlsxBuilder;

namespace {

// One column of a list sheet; its place in the list is its place on the sheet. Both strings are
// bare pointers read as UTF-8, so they have to outlive the list, as literals do.
struct Column {
    const char *caption;
    const char *field; // "{{A.<field>}}"
    XlsxBuilder::Style style;
    double width;
    // True puts a SUM over the band into the totals row. The first column has to stay false,
    // because its cell in that row holds the label.
    bool total;
};

// Title lines, the period balances when asked, a header, a one-row band
// "SourceRange" and a totals row under it. Answers the band's row.
int writeList(XlsxBuilder &b, int sheet, const QList<Column> &columns, bool balances,
              const QString &alias = QStringLiteral("A"))
{
    const int last = int(columns.size());
    b.setText(sheet, 1, 1, QStringLiteral("{{Title1}}"), XlsxBuilder::Title);
    b.merge(sheet, 1, 1, 1, last);
    b.setText(sheet, 2, 1, QStringLiteral("{{DateRange}}"));
    b.merge(sheet, 2, 1, 2, last);
    b.setText(sheet, 3, 1, QStringLiteral("Счет: {{AName}}; валюта отчета: {{CurrencyName}}"));
    b.merge(sheet, 3, 1, 3, last);
    // Row 4 stays blank. Without balances the header lands on row 5, the band on 6 and the totals
    // on 7; with them the four lines take rows 5 to 8, row 9 stays blank, and header, band and
    // totals move to 10, 11 and 12.
    int row = 5;
    if (balances) {
        const struct {
            const char *caption;
            const char *parameter;
        } lines[] = {{"Остаток на начало периода", "{{RemDateStart}}"},
                     {"Доходы за период", "{{Profit}}"},
                     {"Расходы за период", "{{Expense}}"},
                     {"Остаток на конец периода", "{{RemDateFinish}}"}};
        for (const auto &line : lines) {
            b.setText(sheet, row, 1, QString::fromUtf8(line.caption), XlsxBuilder::Bold);
            // The label is merged over two columns and the value goes into the third, so a list
            // with balances needs three columns or more.
            b.merge(sheet, row, 1, row, 2);
            b.setText(sheet, row, 3, QString::fromUtf8(line.parameter), XlsxBuilder::NumberBold);
            ++row;
        }
        ++row;
    }
    for (int c = 0; c < last; ++c) {
        b.setText(sheet, row, c + 1, QString::fromUtf8(columns.at(c).caption), XlsxBuilder::Header);
        b.setColumnWidth(sheet, c + 1, columns.at(c).width);
    }
    const int band = row + 1;
    // Each field becomes a placeholder under the alias, such as {{A.DATE_M}}, or
    // {{boxDetail.SumValue}} in the project list, and the cell takes the column's style.
    for (int c = 0; c < last; ++c)
        b.setText(sheet, band, c + 1,
                  QStringLiteral("{{%1.%2}}").arg(alias, QString::fromUtf8(columns.at(c).field)),
                  columns.at(c).style);
    b.setText(sheet, band + 1, 1, QStringLiteral("Итого"), XlsxBuilder::Bold);
    for (int c = 0; c < last; ++c) {
        if (!columns.at(c).total)
            continue;
        // One letter reaches only column 26 (index 25 is Z), so a totalled column must lie within
        // the first 26. The log has 27 columns, but its totals sit at indexes 22 and 23, which
        // give W and X.
        const QString letter = QString(QChar(u'A' + c));
        // The range begins and ends on the band row: the summary's ninth column with the band on
        // row 11 gives SUM(I11:I11). The letter fills both %1 marks first, then the row number
        // fills both %2 marks.
        b.setFormula(sheet, band + 1, c + 1, QStringLiteral("SUM(%1%2:%1%2)").arg(letter).arg(band),
                     XlsxBuilder::NumberBold);
    }
    return band;
}

// Builds the one-sheet list of operations with balances. Only the two columns in the report
// currency are totalled; the plain income and expense stand beside a currency and a rate of their
// own row, so adding them up would mix currencies.
void summary(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(QStringLiteral("Отчет"));
    const QList<Column> columns{
        {"Дата", "DATE_M", XlsxBuilder::DateTime, 16, false},
        {"Тип", "txtTypeInOut", XlsxBuilder::Plain, 10, false},
        {"Статья", "NOPDESCR_Template", XlsxBuilder::Plain, 24, false},
        {"Группа статей", "NOpGroupText", XlsxBuilder::Plain, 20, false},
        {"Доход", "IN", XlsxBuilder::Number, 12, false},
        {"Расход", "OUT", XlsxBuilder::Number, 12, false},
        {"Валюта", "ValutaText", XlsxBuilder::Plain, 8, false},
        {"Курс", "Curs", XlsxBuilder::Plain, 8, false},
        {"Доход (валюта отчета)", "IN_Currency", XlsxBuilder::Number, 14, true},
        {"Расход (валюта отчета)", "OUT_Currency", XlsxBuilder::Number, 14, true},
        {"Счет", "SchetText", XlsxBuilder::Plain, 18, false},
        {"Клиент", "ClientName_copy", XlsxBuilder::Plain, 18, false},
        {"Проект", "txtDolg", XlsxBuilder::Plain, 18, false},
        {"Состояние", "txt_state_rec", XlsxBuilder::Plain, 12, false},
        {"Комментарий", "MEMO", XlsxBuilder::Plain, 30, false},
    };
    const int band = writeList(b, s, columns, true);
    // The name covers the placeholder row alone, here row 11 over columns 1 to 15, without the
    // header above it or the totals row below.
    b.defineName(QStringLiteral("SourceRange"), s, band, 1, band, int(columns.size()));
    b.save(path);
}

// Builds the receipt list without balance lines, so its band is row 6 and its totals, for quantity
// and both amounts, are sums over E6, F6 and G6.
void receiptLines(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(QStringLiteral("Состав платежей"));
    const QList<Column> columns{
        {"Дата", "DATE_M", XlsxBuilder::DateTime, 16, false},
        {"Позиция", "Descript", XlsxBuilder::Plain, 26, false},
        {"Статья", "DESCR", XlsxBuilder::Plain, 22, false},
        {"Группа статей", "DESCR_Group", XlsxBuilder::Plain, 20, false},
        {"Количество", "CountSumm", XlsxBuilder::Plain, 11, true},
        {"Сумма (базовая валюта)", "PaySumm", XlsxBuilder::Number, 14, true},
        {"Сумма (валюта отчета)", "PayWorkCurrency", XlsxBuilder::Number, 14, true},
        {"Счет", "SchetName", XlsxBuilder::Plain, 18, false},
        {"Клиент", "NameClient", XlsxBuilder::Plain, 18, false},
        {"Проект", "Dolg_Text_Thema", XlsxBuilder::Plain, 18, false},
        {"Месяц", "fMonth", XlsxBuilder::Plain, 10, false},
        {"Год", "fYear", XlsxBuilder::Plain, 8, false},
    };
    const int band = writeList(b, s, columns, false);
    b.defineName(QStringLiteral("SourceRange"), s, band, 1, band, int(columns.size()));
    b.save(path);
}

// Builds three sheets from one column list: the formatted log, a bare table of the same fields,
// and totals that read the bare table through its defined name.
void transactionLog(const QString &path)
{
    // The order matters beyond the layout, because the totals formulas address columns by number:
    // 3 is the state, 23 the income, 24 the expense and 27 the record number. Inserting or moving
    // a column means changing those numbers too.
    const QList<Column> columns{
        {"Дата", "fDateTime", XlsxBuilder::DateTime, 16, false},
        {"Тип", "type", XlsxBuilder::Plain, 10, false},
        {"Состояние", "state_rec", XlsxBuilder::Plain, 12, false},
        {"Уровень 1", "txtLevel1", XlsxBuilder::Plain, 16, false},
        {"Уровень 2", "txtLevel2", XlsxBuilder::Plain, 16, false},
        {"Уровень 3", "txtLevel3", XlsxBuilder::Plain, 16, false},
        {"Уровень 4", "txtLevel4", XlsxBuilder::Plain, 16, false},
        {"Уровень 5", "txtLevel5", XlsxBuilder::Plain, 16, false},
        {"Группа статей", "txtLevel_GroupArt", XlsxBuilder::Plain, 18, false},
        {"Статья", "txtLevel_Article", XlsxBuilder::Plain, 20, false},
        {"Группа проектов", "txtGroupProject", XlsxBuilder::Plain, 16, false},
        {"Проект", "txtProject", XlsxBuilder::Plain, 16, false},
        {"Группа клиентов", "txtGroupClient", XlsxBuilder::Plain, 16, false},
        {"Клиент", "txtClient", XlsxBuilder::Plain, 16, false},
        {"Группа счетов", "txtGroupAccount", XlsxBuilder::Plain, 16, false},
        {"Счет", "txtAccount", XlsxBuilder::Plain, 16, false},
        {"День недели", "txtDayWeek", XlsxBuilder::Plain, 12, false},
        {"Месяц", "txtMonth", XlsxBuilder::Plain, 10, false},
        {"Квартал", "txtQv", XlsxBuilder::Plain, 8, false},
        {"Год", "txtYear", XlsxBuilder::Plain, 8, false},
        {"Сценарий проводки", "txtScenario", XlsxBuilder::Plain, 16, false},
        {"Комментарий", "txtMemo", XlsxBuilder::Plain, 26, false},
        {"Доход", "f_in", XlsxBuilder::Number, 13, true},
        {"Расход", "f_out", XlsxBuilder::Number, 13, true},
        {"Остаток после операции", "f_rem_transact", XlsxBuilder::Number, 15, false},
        {"Глубина", "GL", XlsxBuilder::Integer, 8, false},
        {"Номер", "id_rec", XlsxBuilder::Integer, 8, false},
    };
    XlsxBuilder b;
    const int list = b.addSheet(QStringLiteral("Журнал"));
    const int band = writeList(b, list, columns, true);
    b.defineName(QStringLiteral("SourceRange"), list, band, 1, band, int(columns.size()));
    // The same rows as a plain table for a pivot table of the user's own.
    const int data = b.addSheet(QStringLiteral("Данные"));
    for (int c = 0; c < columns.size(); ++c) {
        b.setText(data, 1, c + 1, QString::fromUtf8(columns.at(c).caption), XlsxBuilder::Header);
        b.setText(data, 2, c + 1, QStringLiteral("{{A.%1}}").arg(QString::fromUtf8(columns.at(c).field)),
                  columns.at(c).style);
        b.setColumnWidth(data, c + 1, columns.at(c).width);
    }
    // Covers row 2 only and starts at column 1, so column numbers inside the range equal the
    // positions in the list above.
    b.defineName(QStringLiteral("Pivot_SourceRange"), data, 2, 1, 2, int(columns.size()));
    // Totals over the pivot rows by type and state.
    const int totals = b.addSheet(QStringLiteral("Итоги"));
    b.setText(totals, 1, 1, QStringLiteral("{{Title1}}"), XlsxBuilder::Title);
    b.setText(totals, 3, 1, QStringLiteral("Показатель"), XlsxBuilder::Header);
    b.setText(totals, 3, 2, QStringLiteral("Сумма"), XlsxBuilder::Header);
    b.setColumnWidth(totals, 1, 34);
    b.setColumnWidth(totals, 2, 16);
    // INDEX with row 0 yields a whole column of the range. The first two lines add only rows whose
    // state matches, the next two add every row, and the last counts numeric cells in the record
    // number column.
    const struct {
        const char *caption;
        const char *formula;
    } lines[] = {
        {"Доходы проведенные",
         "SUMIFS(INDEX(Pivot_SourceRange,0,23),INDEX(Pivot_SourceRange,0,3),\"{{state}}\")"},
        {"Расходы проведенные",
         "SUMIFS(INDEX(Pivot_SourceRange,0,24),INDEX(Pivot_SourceRange,0,3),\"{{state}}\")"},
        {"Доходы всего", "SUM(INDEX(Pivot_SourceRange,0,23))"},
        {"Расходы всего", "SUM(INDEX(Pivot_SourceRange,0,24))"},
        {"Операций", "COUNT(INDEX(Pivot_SourceRange,0,27))"},
    };
    int row = 4;
    for (const auto &line : lines) {
        b.setText(totals, row, 1, QString::fromUtf8(line.caption));
        // The state mark is replaced while the template is built, so the saved formula compares
        // with Проведено itself. Row 8 is the operation count, shown as an integer; a line added
        // before it must move this test as well.
        b.setFormula(
            totals, row, 2,
            QString::fromUtf8(line.formula).replace(QStringLiteral("{{state}}"), QStringLiteral("Проведено")),
            row == 8 ? XlsxBuilder::Integer : XlsxBuilder::Number);
        ++row;
    }
    b.save(path);
}

// Builds a smaller list of seven columns with balances; the band is row 11 and the totals stand in
// columns C and D.
void sample(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(QStringLiteral("Мой отчет"));
    const QList<Column> columns{
        {"Дата", "DateOnly", XlsxBuilder::Date, 12, false},
        {"Статья", "NOPDESCR_Template", XlsxBuilder::Plain, 24, false},
        {"Доход", "IN_Currency", XlsxBuilder::Number, 13, true},
        {"Расход", "OUT_Currency", XlsxBuilder::Number, 13, true},
        {"Счет", "SchetText", XlsxBuilder::Plain, 18, false},
        {"Клиент", "ClientName_copy", XlsxBuilder::Plain, 18, false},
        {"Комментарий", "MEMO", XlsxBuilder::Plain, 30, false},
    };
    const int band = writeList(b, s, columns, true);
    b.defineName(QStringLiteral("SourceRange"), s, band, 1, band, int(columns.size()));
    b.save(path);
}

// Builds the project list. Its row placeholders carry the alias boxDetail instead of A, while
// those of the title and the balances have no alias; balance and interest are totalled in columns
// D and E.
void projectStatistics(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(QStringLiteral("Проекты"));
    const QList<Column> columns{
        {"Группа", "LevelMain", XlsxBuilder::Plain, 16, false},
        {"Папка", "LevelParent", XlsxBuilder::Plain, 24, false},
        {"Проект", "NameProject", XlsxBuilder::Plain, 30, false},
        {"Остаток", "SumValue", XlsxBuilder::Number, 15, true},
        {"Проценты", "SumPercent", XlsxBuilder::Number, 15, true},
        {"Состояние", "State", XlsxBuilder::Plain, 14, false},
    };
    const int band = writeList(b, s, columns, true, QStringLiteral("boxDetail"));
    b.defineName(QStringLiteral("SourceRange"), s, band, 1, band, int(columns.size()));
    b.save(path);
}

// The short report: a title, the period and account, one row per journal
// row and a totals row. Its look comes from the printed documents' shared
// style sheet.
void shortReport(const QString &path, const char *rates)
{
    // %1 is the one mark filled here; the percent sign in the table width has no digit after it
    // and stays. The double braces remain in the file as placeholders. The totals row spans the
    // ten columns as 4 + 1 + 1 + 4.
    const QString html = QStringLiteral(R"(<html><body>
<p class="title">{{Заголовок}}</p>
<p>Краткий отчет. {{DateRange}}. Счет: {{AName}}.<br/>
Суммы в валюте «{{Сумма_Валюта}}» (рабочий курс {{Рабочий курс|4}}), %1.</p>
<table width="100%" border="1" cellspacing="0" cellpadding="3">
<thead><tr>
<th>Дата</th><th>Статья</th><th>Счет</th><th>Клиент</th>
<th>Доход</th><th>Расход</th><th>Сумма</th><th>Валюта</th><th>Курс</th>
<th>Комментарий</th>
</tr></thead>
<tbody>
{{#A}}<tr><td>{{A.DATE_M|dd.MM.yyyy}}</td><td>{{A.NOPDESCR_Template}}</td><td>{{A.SchetText}}</td><td>{{A.ClientName_copy}}</td>
<td align="right">{{A.IN_Report|2}}</td><td align="right">{{A.OUT_Report|2}}</td><td align="right">{{A.IN_OUT_abs|2}}</td><td>{{A.ValutaText}}</td><td align="right">{{A.Curs}}</td>
<td>{{A.MEMO}}</td></tr>
{{/A}}<tr><td colspan="4"><b>Итого</b></td><td align="right"><b>{{ИтогДоход|2}}</b></td><td align="right"><b>{{ИтогРасход|2}}</b></td>
<td colspan="4"><b>Результат: {{ИтогРезультат|2}}</b></td></tr>
</tbody>
</table>
</body></html>
)")
                             .arg(QString::fromUtf8(rates));
    QFile file(path);
    // If the open fails the write is not tried, and either failure ends in the exception that main
    // turns into exit code 1.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html.toUtf8()) < 0)
        throw report::ReportError(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

// Takes the share folder as its one argument and answers 2 for wrong usage, 1 for a report error
// and 0 on success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_report_templates <share folder>\n");
        return 2;
    }
    const QDir share(QString::fromLocal8Bit(argv[1]));
    try {
        // The folders come first, because opening a file for writing does not create its
        // directory; mkpath makes missing parents and accepts a folder that exists.
        share.mkpath(QStringLiteral("Template"));
        share.mkpath(QStringLiteral("My Report"));
        summary(share.filePath(QStringLiteral("Template/Ледгора.xlsx")));
        receiptLines(share.filePath(QStringLiteral("Template/Ледгора (чеки).xlsx")));
        transactionLog(share.filePath(QStringLiteral("Template/Журнал.xlsx")));
        sample(share.filePath(QStringLiteral("My Report/Пример.xlsx")));
        projectStatistics(share.filePath(QStringLiteral("Template/Статистика проектов.xlsx")));
        shortReport(share.filePath(QStringLiteral("Template/Отчет.html")), "пересчет по текущему курсу");
        shortReport(share.filePath(QStringLiteral("Template/Отчет (по курсу сделок).html")),
                    "пересчет по курсу сделок");
    } catch (const report::ReportError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
