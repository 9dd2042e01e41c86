#pragma once
// Our own layout files for grids: one ini section per grid holding, for every
// column by its stable name (the field name), whether it is shown, its place,
// width, sort order and direction and its grouping level. The layout is read
// from and written to a view's header and, when the grid groups, its
// GroupingProxyModel. A file that is missing, foreign or damaged changes
// nothing and answers false; columns the file does not know keep their
// settings and columns the grid does not have are skipped.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QAbstractItemModel;
class QHeaderView;

namespace ini {
class IniFile;
}

namespace ui {

class GroupingProxyModel;

struct GridColumnLayout {
    QString name;
    bool visible = true;
    int position = 0;   // visual index
    int width = 0;      // pixels; 0 = leave as it is
    int sortIndex = -1; // -1 = not sorted; 0 = the first sort key
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    int groupIndex = -1; // -1 = not grouped; 0 = the outermost group
    bool operator==(const GridColumnLayout &other) const = default;
};

class GridLayoutFile {
public:
    // columnNames[i] names the model's column i; empty = columnNamesOf(the
    // header's model), read each time (the model's columns may come later).
    explicit GridLayoutFile(QHeaderView *header, GroupingProxyModel *proxy = nullptr,
                            const QStringList &columnNames = {});

    QStringList columnNames() const;
    QList<GridColumnLayout> capture() const;
    // Applies a layout; false (and nothing changed) when it names no column
    // of the grid or would hide every column.
    bool apply(const QList<GridColumnLayout> &layout);

    // Writes the layout into `section` of the file; `recreate` starts the file
    // afresh, otherwise its other sections stay. Throws ini::IniError.
    void save(const QString &path, const QString &section, bool recreate = true) const;
    // Reads the layout from `section`; false for a missing, foreign or
    // damaged file, which leaves the grid as it was.
    bool load(const QString &path, const QString &section);

    // The grid's layout as built by code, to return to later.
    void rememberDefault() { m_default = capture(); }
    bool restoreDefault() { return !m_default.isEmpty() && apply(m_default); }

    static void write(ini::IniFile &file, const QString &section, const QList<GridColumnLayout> &layout);
    static std::optional<QList<GridColumnLayout>> read(const ini::IniFile &file, const QString &section);
    // Field names for a DatasetModel (also behind a GroupingProxyModel),
    // header texts for any other model.
    static QStringList columnNamesOf(const QAbstractItemModel *model);

private:
    int columnOf(const QString &name) const;

    QPointer<QHeaderView> m_header;
    QPointer<GroupingProxyModel> m_proxy;
    QStringList m_names;
    QList<GridColumnLayout> m_default;
};

} // namespace ui
