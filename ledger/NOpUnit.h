#pragma once
// The article directory "Статьи доходов и расходов": the tree of income and
// expense articles of the data module's Table_NOP, its editor and the
// article selector of the other windows (see DirectoryWindow.h for the
// selector protocol; the choice is Table_NOP's current row). While the
// window exists the table hides the service articles.
#include "DirectoryWindow.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace db {
class DataSource;
class Table;
} // namespace db
namespace ui {
class DatasetModel;
class FieldBinder;
class TreeComboBox;
} // namespace ui

class TfmNOp : public DirectoryWindow {
    Q_OBJECT
public:
    explicit TfmNOp(TDM &dm, QWidget *parent = nullptr);
    ~TfmNOp() override;

    // Set once articles were inserted, deleted or edited here; the close
    // then says so (articlesChanged) to whoever shows articles.
    int TreeChanged = 0;

    // Hooks the windows above the ledger install (empty: nothing happens).
    // The list-printing form's article listing.
    static std::function<void()> PrintArticlesHook;
    // The project selector: the chosen project's "Id_Dolg", or nothing.
    static std::function<std::optional<int>(QWidget *owner)> SelectProjectHook;

Q_SIGNALS:
    // The window closed after articles were inserted, deleted or edited.
    void articlesChanged();

public:
    // -1 when the article has rows under it, 1 when it is in use, else 0.
    int ArticleInUse(int articleId) const;
    bool IsSelectedArticleFolder(int id) const { return IsSelectedFolder(id); }

    QAction *SetImage = nullptr;      // "Текущую метку для соотв. платежей"
    QAction *setColor = nullptr;      // the properties panel toggle
    QAction *fClearTypeArt = nullptr; // "Очистить тип статьи"
    QLineEdit *Finder = nullptr;
    QWidget *FinderResults = nullptr; // the page "Результаты поиска"
    QTableView *FinderGrid = nullptr;
    QWidget *gbColor = nullptr;   // " Цвет статьи "
    QLabel *SampleText = nullptr; // " Тест текста "
    ui::TreeComboBox *ProjectBox = nullptr;
    QLineEdit *MemoEdit = nullptr;
    db::Table &finderTable() const { return *m_finder; }

    void DataSetEdit1Execute();
    void DataSetDelete1Execute();
    void SetImageExecute();
    void fClearTypeArtClick();
    void setColorClick(bool down);
    void btnClearClick();
    void aPrintExecute();
    void FinderChange();
    // A result was clicked (or double-clicked: then also chosen).
    bool FinderLocate(int resultRow, bool choose);
    // The default project buttons: choose through the selector, or clear.
    void ChooseProject();
    void ClearProject();

protected:
    void fillNewRow(db::Dataset &set, bool folder) override;
    void enterPressed() override;
    void allowEditingForInsert() override;
    void beforeClose() override;
    void afterClose() override;

private:
    void dataChanged();
    void setArticleField(const QString &field, const QVariant &value);
    QVariant roleOf(const db::Dataset &set, int row, int column, int role) const;
    // The window's outline: the commands and the search box on the tool
    // bar, below the tree the search results and the properties panel.
    void createCommands();
    QWidget *buildFinderResults();
    QWidget *buildProperties();

    std::unique_ptr<db::Table> m_finder;
    db::DataSource *m_finderSource = nullptr;
    ui::DatasetModel *m_finderModel = nullptr;
    ui::FieldBinder *m_binder = nullptr;
};
