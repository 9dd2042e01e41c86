#pragma once
// The typical-comments editor "Редактор типовых комментариев": the stored
// comment texts of "comment_list" by kind, with a search, kept as they are
// edited and offered for choosing; and the pop-up menu of typical comments
// that sits beside a comment editor.
//
//     TfmCommentsList list(dm, parent);
//     list.setActivePage(2);                          // "Переводам"
//     if (list.exec() == QDialog::Accepted) memo = list.Table1Text();
#include <QDialog>
#include <QMenu>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTabBar;
class QTableView;
class TDM;

namespace db {
class DataSource;
class Table;
} // namespace db
namespace ui {
class DatasetModel;
}

class TfmCommentsList : public QDialog {
    Q_OBJECT
public:
    explicit TfmCommentsList(TDM &dm, QWidget *parent = nullptr);
    ~TfmCommentsList() override;

    // The kind shown: 1 payments, 2 transfers, 3 postings, 0 all.
    int CommentKind = 0;

    // Pages: 0 "Обычным платежам", 1 "Переводам", 2 "Проводкам", 3 "Все".
    void setActivePage(int page);
    int activePage() const;
    // After "Выбрать": the chosen text (the list's current row).
    QString Table1Text() const;

    db::Table &Table1() const { return *m_table; }
    QTabBar *cxPageControl1 = nullptr;
    QTableView *Grid = nullptr;
    QLineEdit *editFindRecs = nullptr;
    QPushButton *btnFindRecs = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QAction *aAdd = nullptr;    // "Добавить"
    QAction *aDelete = nullptr; // "Удалить"
    QAction *aPost = nullptr;   // "Сохранить"
    QAction *aCancel = nullptr; // "Отменить"

    // The page changed: shows that page's kind.
    void PageChanged(int page);
    // The search changed: saves a pending edit and filters again.
    void FindRecs();
    // Whether the search box shows "nothing found" (yellow).
    bool searchShowsNothingFound() const { return m_nothingFound; }

    void done(int result) override;

private:
    // The window's outline: the table of comments, the page bar, the grid
    // with its commands, the search and buttons, the navigator.
    void openTable();
    QTabBar *buildPages();
    QTableView *buildGrid();
    void createCommands();
    void createFinder();
    QWidget *buildNavigator();
    void refresh();
    void postPending();

    TDM &m_dm;
    std::unique_ptr<db::Table> m_table;
    db::DataSource *m_source = nullptr;
    ui::DatasetModel *m_model = nullptr;
    bool m_nothingFound = false;
};

// The pop-up menu of typical comments beside a comment editor: "Редактировать
// список (Выбрать)...", "Сохранить текущий комментарий как типовой?" (shown
// while the comment has text), then one item per stored comment of its
// kind, which puts that text into the comment.
class TypicalCommentMenu : public QMenu {
    Q_OBJECT
public:
    // `currentText` reads the comment, `applyText` writes a chosen one.
    TypicalCommentMenu(TDM &dm, int kind, std::function<QString()> currentText,
                       std::function<void(const QString &)> applyText, QWidget *parent = nullptr);
    ~TypicalCommentMenu() override;

    // Rebuilds the items from the stored comments (FillCommentMenu).
    void Fill();
    // Stores the current comment as a typical one of this kind; false when
    // it has no text.
    bool SaveCurrent();
    // Opens the editor on this kind's page and takes its choice.
    void EditList();

    QAction *EditListItem = nullptr;
    QAction *SaveItem = nullptr;
    // How EditList runs the editor (exec() unless the owner puts another in).
    std::function<int(TfmCommentsList &)> runList = [](TfmCommentsList &list) { return list.exec(); };
    // The stored texts, in the menu's order.
    QStringList storedTexts() const;

private:
    TDM &m_dm;
    int m_kind;
    std::function<QString()> m_currentText;
    std::function<void(const QString &)> m_applyText;
    std::unique_ptr<db::Table> m_table;
    QList<QAction *> m_textItems;
};
