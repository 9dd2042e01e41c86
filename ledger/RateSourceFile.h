#pragma once
// Rate-source description files: small profile files in the home's "XMLCFG"
// folder (section [LANGUAGE]) that name a rate service and the element names
// of its document, one key per TXML_Param text:
//
//     [LANGUAGE]
//     xml_NameScript=National Bank of Moldova
//     xml_BaseCurr=MDL
//     ...
//
// The download itself always reads with the standard names
// (rates::documentNames); a description only fills the texts shown for it.
#include "XML_daily.h"

#include <QString>
#include <QStringList>

// The thirteen keys in TXML_Param's order: "xml_NameScript" ... "xml_Date".
const QStringList &rateSourceKeys();

// The texts when no file gives them: the standard element names, the Russian
// bank's name, "RUR", and the code page "1251" for source 0 ("BankCheck"),
// "1250" otherwise; the address template is `bankScript`.
TXML_Param defaultRateSource(int bankCheck, const QString &bankScript);

// Reads a description file at `path`; a missing file, or a missing key, gives
// the default. Never fails.
TXML_Param readRateSource(const QString &path, int bankCheck, const QString &bankScript);

// Reads the description named by the settings row's "BankMaket" from the
// folder "XMLCFG" of the home (or of the shipped files when the home lacks
// it). Only the file's own name counts: any folder part is dropped, so a
// stored value cannot reach outside "XMLCFG".
TXML_Param LoadRateSource(const QString &fileName, int bankCheck, const QString &bankScript);
