/*
 * Writes rates documents from lists of entries. One builder makes the shared XML body, and the two
 * public writers add their own declaration, root name and encoding. The ready-made days pass fixed
 * entries through the same writers, so they have the same form as documents a test composes
 * itself.
 */
#include "helper_ratesdocuments.h"

#include "IniFile.h"

namespace ratesdocs {

namespace {

// Entries are numbered by position: the first gets ID "R1" and NumCode 101, the second "R2" and
// 102. Texts are inserted without XML escaping, so an entry must not hold a bare ampersand or "<".
QString body(const QString &date, const QList<Entry> &entries, const QString &rootName)
{
    QString text = QStringLiteral("<ValCurs Date=\"%1\" name=\"%2\">\n").arg(date, rootName);
    int id = 1;
    for (const Entry &entry : entries) {
        // The values are given to arg() in one call, so a percent sign and digit inside a name are
        // not taken for another place to fill.
        text += QStringLiteral("  <Valute ID=\"R%1\">\n"
                               "    <NumCode>%2</NumCode>\n"
                               "    <CharCode>%3</CharCode>\n"
                               "    <Nominal>%4</Nominal>\n"
                               "    <Name>%5</Name>\n"
                               "    <Value>%6</Value>\n"
                               "  </Valute>\n")
                    .arg(QString::number(id), QString::number(100 + id), entry.charCode, entry.nominal,
                         entry.name, entry.value);
        ++id;
    }
    return text + QStringLiteral("</ValCurs>\n");
}

} // namespace

QByteArray cbr(const QString &date, const QList<Entry> &entries)
{
    return ini::toWindows1251(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n") +
                              body(date, entries, QStringLiteral("Foreign Currency Market")));
}

QByteArray bnm(const QString &date, const QList<Entry> &entries)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
            body(date, entries, QStringLiteral("Official exchange rate")))
        .toUtf8();
}

// Two nominals differ from 1, so a reader that forgets to divide is caught: JPY is 25.1234 / 100 =
// 0.251234 for one unit and UAH 57.47 / 10 = 5.747.
QByteArray cbrDay(const QString &date)
{
    return cbr(date, {{QStringLiteral("USD"), QStringLiteral("1"), QStringLiteral("30,9436"),
                       QStringLiteral("Доллар США")},
                      {QStringLiteral("JPY"), QStringLiteral("100"), QStringLiteral("25,1234"),
                       QStringLiteral("Японских иен")},
                      {QStringLiteral("UAH"), QStringLiteral("10"), QStringLiteral("57,47"),
                       QStringLiteral("Украинских гривен")}});
}

// The numbers divide evenly by the RUB line: USD is 12.5 / 0.25 = 50 roubles and EUR 11.0 / 0.25 =
// 44.
QByteArray bnmDay(const QString &date)
{
    return bnm(
        date,
        {{QStringLiteral("RUB"), QStringLiteral("1"), QStringLiteral("0.25"),
          QStringLiteral("Российский рубль")},
         {QStringLiteral("USD"), QStringLiteral("1"), QStringLiteral("12.5"), QStringLiteral("Dolar S.U.A.")},
         {QStringLiteral("EUR"), QStringLiteral("1"), QStringLiteral("11.0"), QStringLiteral("Euro")}});
}

} // namespace ratesdocs
