#pragma once
// Ties editors to fields of a dataset, so that an editor is data-aware: each
// editor shows its field in the current row (or the edit buffer)
// and writes what the user changes into the field, putting the dataset into
// Edit first when its data source allows automatic editing. Values set from
// code never echo back into the dataset.
#include "DataSource.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace ui {

// What a combo box stores in its field.
enum class ComboValue {
    ItemData, // the chosen item's data (a key: currency ID, article ID)
    Index,    // the chosen position
    Text      // the chosen or typed text
};

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(db::DataSource *source, QObject *parent = nullptr);

    // A String field also limits the line edit to its size.
    void bind(QLineEdit *edit, const QString &field);
    void bind(QSpinBox *edit, const QString &field);
    void bind(QDoubleSpinBox *edit, const QString &field);
    // Also QDateEdit. An empty field shows the minimum date, which reads back
    // as empty when the editor has a special value text for it.
    void bind(QDateTimeEdit *edit, const QString &field);
    void bind(QCheckBox *edit, const QString &field);
    void bind(QComboBox *edit, const QString &field, ComboValue value = ComboValue::ItemData);

    // Shows the current values in every editor again.
    void refresh();

private:
    struct Binding {
        QPointer<QWidget> widget;
        QString field;
        std::function<void()> show;
    };
    void add(QWidget *widget, const QString &field, std::function<void()> show);
    void write(const QString &field, const QVariant &value);
    void showField(const db::Field *field);
    db::Field *fieldNamed(const QString &name) const;

    QPointer<db::DataSource> m_source;
    std::vector<Binding> m_bindings;
    bool m_writing = false;
};

} // namespace ui
