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
    // "Очистить запрос".
    void dxFindTextClearClick();
    void focusEdit();
};
