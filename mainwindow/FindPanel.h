#pragma once
// The find panel above the journal: "Поиск по" (the five kinds), "Найти:"
// and the buttons "Найти", "Очистить запрос" and "Закрыть панель поиска".
// A search turns into the SQL module's search condition, which the journal
// filter then applies.
#include "JournalRules.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QToolButton;

class FindPanel : public QWidget {
    Q_OBJECT
public:
    explicit FindPanel(QWidget *parent = nullptr);

    // Where the search looks (the journal's account filter and period).
    std::function<journalrules::FindScope()> scopeProvider;
    // Applies the search to the journal (the window's FilterChange).
    std::function<void()> applyFilter;
    // Closing the panel ("Закрыть панель поиска").
    std::function<void()> closeRequested;

    QComboBox *dxBoxFind = nullptr;
    QLineEdit *dxFindText = nullptr;
    QString FindText; // kept between searches

    int kind() const;
    void setKind(int kind);
    // "Найти": the condition stays with the SQL module until the next search.
    void dxRunFindClick(bool applyToJournal = true);
    // A search that holds (its text sorts after one blank) is run again over
    // the current account filter and period before every refresh, so it
    // follows a period or account change; the text and kind are the ones
    // of the last "Найти", not what is being typed.
    bool searchActive() const { return m_active; }
    void rerunActiveSearch();
    // "Очистить запрос".
    void dxFindTextClearClick();
    void focusEdit();

private:
    bool m_active = false;
    QString m_activeText;
    int m_activeKind = 0;
    bool m_fresh = false; // the search was just run for this refresh
};
