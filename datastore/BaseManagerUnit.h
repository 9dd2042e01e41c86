#pragma once
// The database list manager: the user picks the data folder to work with
// from the list of known databases, keeps the list, and chooses whether the
// manager opens at every start. The start-up shows it with the repair box
// "Восстановить"; the main window's database command shows it without.
//
//     TfmBaseManager manager(parent);          // throws BaseListError
//     manager.cxCBReindex->setVisible(true);   // start-up only
//     if (manager.exec() == QDialog::Accepted) use(manager.SelectedPath);
#include <QDialog>
#include <functional>
#include <memory>

class BaseManagerRules;
class TfmEditBaseStr;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace db {
class DataSource;
}
namespace ui {
class DatasetModel;
}

class TfmBaseManager : public QDialog {
    Q_OBJECT
public:
    // Opens the list in the home (AppPaths::home() when `home` is empty) and
    // selects the entry named by BaseDef. A list that had to be set aside is
    // reported to the user here. Throws BaseListError when no list can be had.
    explicit TfmBaseManager(QWidget *parent = nullptr, const QString &home = QString());
    ~TfmBaseManager() override;

    // After OK: the chosen entry's path, normalised (":." dropped, trimmed),
    // as the entry holds it; relative paths count from the home.
    QString SelectedPath;
    QString ChosenFolder() const { return SelectedPath; }
    // After OK: "Восстановить" was shown and ticked.
    bool reindexRequested() const { return m_reindexRequested; }

    static QString NormalizeDataPath(const QString &path);

    BaseManagerRules &rules() const { return *m_rules; }
    QTableView *grid() const { return m_grid; }
    QLabel *pathLabel() const { return m_pathLabel; }

    QCheckBox *cxCheckBox1 = nullptr; // "Показывать при запуске"
    QCheckBox *cxCBReindex = nullptr; // "Восстановить", hidden unless the caller shows it
    QPushButton *btnRun = nullptr;
    QPushButton *cxButton1 = nullptr; // "Добавить"
    QPushButton *cxButton2 = nullptr; // "Изменить"
    QPushButton *cxButton3 = nullptr; // "Удалить"
    QPushButton *cxButton4 = nullptr; // "Выход"

    // How the entry editor is run; tests replace it so no modal loop starts.
    std::function<int(TfmEditBaseStr &)> runEditor;

public Q_SLOTS:
    void btnRunClick();
    void cxButton1Click();
    void cxButton2Click();
    void cxButton3Click();
    void cxButton4Click();
    void cxCheckBox1Click();

protected:
    void showEvent(QShowEvent *event) override;

public:
    void done(int result) override;

private:
    void FormShow();
    void updatePath();
    bool editEntry(bool adding);

    std::unique_ptr<BaseManagerRules> m_rules;
    std::unique_ptr<db::DataSource> m_source;
    ui::DatasetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QLabel *m_pathLabel = nullptr;
    bool m_reindexRequested = false;
};
