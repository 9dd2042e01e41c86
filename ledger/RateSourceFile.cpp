/*
 * Fills a TXML_Param with the texts describing a rate source, starting from built-in defaults and
 * replacing them key by key from a description file. LoadRateSource reduces the stored name to a
 * file name and looks the file up, readRateSource reads it, and defaultRateSource gives the
 * fallback for both. The key list and kMembers are parallel: the same position must mean the same
 * text in each.
 */
#include "RateSourceFile.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("LANGUAGE");

// The members of TXML_Param in the order of rateSourceKeys().
constexpr QString TXML_Param::*kMembers[] = {
    &TXML_Param::NameScript, &TXML_Param::TemplateScript, &TXML_Param::ID,      &TXML_Param::NumCode,
    &TXML_Param::CharCode,   &TXML_Param::Nominal,        &TXML_Param::Name,    &TXML_Param::Value,
    &TXML_Param::BaseCurr,   &TXML_Param::CodingFont,     &TXML_Param::ValCurs, &TXML_Param::Valute,
    &TXML_Param::Date,
};

} // namespace

// A key added here needs its member at the same place in kMembers, because readRateSource runs to
// the end of this list and would read past a shorter array.
const QStringList &rateSourceKeys()
{
    static const QStringList keys{
        QStringLiteral("xml_NameScript"), QStringLiteral("xml_TemplateScript"),
        QStringLiteral("xml_ID"),         QStringLiteral("xml_NumCode"),
        QStringLiteral("xml_CharCode"),   QStringLiteral("xml_Nominal"),
        QStringLiteral("xml_Name"),       QStringLiteral("xml_Value"),
        QStringLiteral("xml_BaseCurr"),   QStringLiteral("xml_CodingFont"),
        QStringLiteral("xml_ValCurs"),    QStringLiteral("xml_Valute"),
        QStringLiteral("xml_Date"),
    };
    return keys;
}

TXML_Param defaultRateSource(int bankCheck, const QString &bankScript)
{
    TXML_Param names;
    names.NameScript = QStringLiteral("ЦентроБанк России (ежедневные обновления)");
    names.TemplateScript = bankScript;
    names.ID = QStringLiteral("ID");
    names.NumCode = QStringLiteral("NumCode");
    names.CharCode = QStringLiteral("CharCode");
    names.Nominal = QStringLiteral("Nominal");
    names.Name = QStringLiteral("Name");
    names.Value = QStringLiteral("Value");
    names.BaseCurr = QStringLiteral("RUR");
    names.CodingFont = bankCheck == 0 ? QStringLiteral("1251") : QStringLiteral("1250");
    names.ValCurs = QStringLiteral("ValCurs");
    names.Valute = QStringLiteral("Valute");
    names.Date = QStringLiteral("Date");
    return names;
}

TXML_Param readRateSource(const QString &path, int bankCheck, const QString &bankScript)
{
    TXML_Param names = defaultRateSource(bankCheck, bankScript);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return names;
    // An error can strike with some texts already replaced, so the handler returns a fresh set of
    // defaults and not the half-filled one.
    try {
        const ini::IniFile file(path);
        const QStringList &keys = rateSourceKeys();
        // The member's present value is passed as the default, so a missing key leaves it
        // unchanged.
        for (qsizetype i = 0; i < keys.size(); ++i)
            names.*kMembers[i] = file.readString(kSection, keys.at(i), names.*kMembers[i]);
    } catch (const ini::IniError &) {
        // An unreadable description is as good as none: the texts are informative only.
        return defaultRateSource(bankCheck, bankScript);
    }
    return names;
}

TXML_Param LoadRateSource(const QString &fileName, int bankCheck, const QString &bankScript)
{
    // The stored name may carry a Windows folder part ("XMLCFG\bnm.ini").
    QString name = fileName.trimmed();
    // Cuts after the later of the two separators. With neither, both searches give -1 and the cut
    // starts at 0, so "bnm.ini" stays whole. A name ending in a separator becomes empty and gets
    // the defaults.
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return defaultRateSource(bankCheck, bankScript);
    return readRateSource(AppPaths::findShipped(QStringLiteral("XMLCFG/") + name), bankCheck, bankScript);
}
