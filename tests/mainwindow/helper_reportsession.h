#pragma once
// What a test of the report commands stands in: the Russian locale, a fresh
// home with the shipped templates, a data module on a fresh data folder, an
// ini file of its own, and the files the reports would open recorded in
// `opened` instead of being opened. Previews are left to the runner the
// test puts on its window.
#include "helper_mainfixture.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TfmMain;

class ReportSession {
public:
    ReportSession();
    ~ReportSession();

    MainFixture &fixture() { return *m_fixture; }
    // The main window on the session's data, shown.
    std::unique_ptr<TfmMain> window();

    QStringList opened;

private:
    std::unique_ptr<MainFixture> m_fixture;
    QTemporaryDir m_iniDir;
};
