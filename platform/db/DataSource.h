#pragma once
// The link that views, editors and detail datasets follow. A dataset tells
// every data source on it what happened (rows reloaded, a row changed, the
// current row moved, the state or a field changed); the data source passes it
// on as Qt signals unless it is disabled or the dataset's controls are.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace db {

class Dataset;
class Field;

struct DatasetEvent {
    enum Kind {
        DataSetChanged,
        RecordChanged,
        RowInserted,
        RowRemoved,
        Scrolled,
        StateChanged,
        FieldChanged
    };
    Kind kind = DataSetChanged;
    int row = -1;
    Field *field = nullptr;
};

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Dataset *dataset = nullptr, QObject *parent = nullptr);
    ~DataSource() override;

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);

    // A disabled source passes nothing on; enabling it tells its followers
    // to catch up once.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Editors bound to an autoEdit source put the dataset into Edit on the
    // first change; without it they only edit what the code put in Edit.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // What an editor calls before it writes a field: starts editing when
    // allowed and answers whether the dataset now edits or inserts.
    bool edit();

    // An editor that holds typed text until its editing ends registers how
    // to commit it; the dataset calls every one before it saves the row. The
    // call may throw to refuse the save. It ends with `owner`.
    void addRecordUpdater(QObject *owner, std::function<void()> commit);
    void updateRecord();

Q_SIGNALS:
    void dataSetChanged();               // opened, closed, reloaded, filter changed, controls enabled
    void recordChanged(int row);         // the values of a row changed (saved or cancelled)
    void rowInserted(int row);           // a saved new row sits at `row`
    void rowRemoved(int row);            // the row at `row` was deleted
    void scrolled(int row);              // the current row is now `row`
    void stateChanged();                 // Browse, Edit, Insert or Inactive
    void fieldChanged(db::Field *field); // a value of the edit buffer changed

private:
    friend class Dataset;
    void deliver(const DatasetEvent &event);
    void datasetDestroyed();

    struct RecordUpdater {
        QPointer<QObject> owner;
        std::function<void()> commit;
    };
    std::vector<RecordUpdater> m_updaters;
    Dataset *m_dataset = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
};

} // namespace db

Q_DECLARE_OPAQUE_POINTER(db::Field *)
Q_DECLARE_METATYPE(db::Field *)
