#pragma once
// A drop-down tree box for choosing one item of a tree in an editor (the
// article, account, client or project of an operation): it looks like a
// combo box showing the chosen item's name, and its pop-up is a tree view
// over the same model. The value is an integer key. A folder can be chosen
// only when folders are allowed; otherwise choosing it opens or closes it.
// Keys: Up/Down/Home/End step through the choosable items without opening,
// F4, Alt+Down or Space open the pop-up; in the pop-up the arrows walk and
// open the tree, Enter chooses, Escape closes without a change.
#include <QModelIndex>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QAbstractItemModel;
class QFrame;
class QTreeView;

namespace ui {

class DatasetTreeModel;

class TreeComboBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentKey READ currentKey WRITE setCurrentKey NOTIFY currentKeyChanged USER true)
public:
    explicit TreeComboBox(QWidget *parent = nullptr);
    ~TreeComboBox() override;

    // A DatasetTreeModel gives its keys itself; any other model gives them
    // in keyRole of column 0 (Qt::UserRole unless set).
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    void setKeyRole(int role)
    {
        m_keyRole = role;
        update();
    }
    // The column whose text names an item (in the box and in the pop-up).
    void setTextColumn(int column);

    // Folders: by default an item with children is one. A DatasetTreeModel
    // names them by a field value ("ISFOLDER" = "F"); any model by a test.
    void setFoldersSelectable(bool selectable) { m_foldersSelectable = selectable; }
    bool foldersSelectable() const { return m_foldersSelectable; }
    void setFolderField(const QString &fieldName, const QVariant &folderValue);
    void setFolderTest(std::function<bool(const QModelIndex &)> test) { m_folderTest = std::move(test); }
    bool isFolder(const QModelIndex &index) const;

    // The key when nothing is chosen (-1 unless set).
    void setNoKey(int key) { m_noKey = key; }
    int noKey() const { return m_noKey; }

    // The key set from code is kept as it is, even a folder's or one the
    // tree lacks (the box then shows no text): it is what the record holds.
    int currentKey() const { return m_key; }
    void setCurrentKey(int key);
    void clear() { setCurrentKey(m_noKey); }
    QModelIndex currentIndex() const;
    QString currentText() const;
    QModelIndex indexOfKey(int key) const;
    int keyOf(const QModelIndex &index) const;

    // Chooses an item as the user would: false (nothing changes) for a
    // folder while folders are not allowed, or for no item.
    bool choose(const QModelIndex &index);

    // The pop-up's size: its width (0 = the box's) and visible rows.
    void setDropDownWidth(int width) { m_dropDownWidth = width; }
    int dropDownWidth() const { return m_dropDownWidth; }
    void setDropDownRows(int rows) { m_dropDownRows = rows > 0 ? rows : 1; }
    int dropDownRows() const { return m_dropDownRows; }

    // Shown while no item is chosen ("Все статьи").
    void setPlaceholderText(const QString &text)
    {
        m_placeholder = text;
        update();
    }
    QString placeholderText() const { return m_placeholder; }

    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;
    QTreeView *popupView() const { return m_view; }
    // The width that shows every name of the list whole, indent and picture
    // included (of the first 2000 rows of a long list).
    int namesWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentKeyChanged(int key); // by the user or from code
    void keyChosen(int key);         // the user chose an item (also the same one again)
    void folderRefused(const QModelIndex &folder);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensurePopup();
    void chooseFromPopup(const QModelIndex &index);
    bool choosable(const QModelIndex &index) const;
    QModelIndexList choosableItems() const;
    void step(int delta, bool toEnd);

    QPointer<QAbstractItemModel> m_model;
    QPointer<DatasetTreeModel> m_treeModel;
    int m_keyRole = Qt::UserRole;
    int m_textColumn = 0;
    bool m_foldersSelectable = false;
    QString m_folderField;
    QVariant m_folderValue;
    std::function<bool(const QModelIndex &)> m_folderTest;
    QString m_placeholder;
    int m_noKey = -1;
    int m_key = -1;
    int m_dropDownWidth = 0;
    int m_dropDownRows = 16;
    QFrame *m_popup = nullptr;
    QTreeView *m_view = nullptr;
};

} // namespace ui
