#pragma once
// Ties editors to fields of a dataset, so that an editor is data-aware: each
// editor shows its field in the current row (or the edit buffer)
// and writes what the user changes into the field, putting the dataset into
// Edit first when its data source allows automatic editing. Values set from
// code never echo back into the dataset.
//
// Number and date boxes commit what the user typed when editing ends (focus
// leaves, Enter, or the dataset saves the row) and are never refilled while
// they hold typed text, so a rule that runs on a change cannot reformat a
// number half typed. While the row may not be changed (the window does not
// allow changes, the dataset cannot edit), they refuse the keys that would
// change them and say why: a number typed there would otherwise show and be
// dropped at the save.
#include "DataSource.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace ui {

// What a combo box stores in its field.
// Whether a date box may be left empty: a blank required date is refused
// when the row is saved, with the box focused.
enum class DateBlank { Refused, Allowed };

enum class ComboValue {
    ItemData, // the chosen item's data (a key: currency ID, article ID)
    Index,    // the chosen position
    Text      // the chosen or typed text
};

// The reason a box of a window that allows changes by a command gives:
// "Изменения не разрешены: нажмите «<command>»."
QString lockedUntilAllowed(const QString &command);

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(db::DataSource *source, QObject *parent = nullptr);

    // A String field also limits the line edit to its size.
    void bind(QLineEdit *edit, const QString &field);
    void bind(QSpinBox *edit, const QString &field);
    // A number box without a display mask of its own (ui::DecimalSpinBox)
    // shows the field's display format.
    void bind(QDoubleSpinBox *edit, const QString &field);
    // Also QDateEdit. An empty field shows blank: the box gets a blank text
    // for a day just below its lowest date, which stays a real date.
    void bind(QDateTimeEdit *edit, const QString &field, DateBlank blank = DateBlank::Refused);
    void bind(QCheckBox *edit, const QString &field);
    void bind(QComboBox *edit, const QString &field, ComboValue value = ComboValue::ItemData);

    // Shows the current values in every editor again (but for a box the
    // user is typing in).
    void refresh();
    // Writes what the user typed and has not committed yet; throws a
    // ui::Refusal for a required date left blank. Saving the row calls it.
    void commit();

    // What a number or date box says when the row may not be changed
    // (default "Изменения не разрешены.").
    void setLockedReason(const QString &reason) { m_lockedReason = reason; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding {
        QPointer<QWidget> widget;
        QString field;
        std::function<void()> show;
        std::function<void()> commit;
    };
    void add(QWidget *widget, const QString &field, std::function<void()> show,
             std::function<void()> commit = {});
    void show(const Binding &binding) const;
    // The row was saved, dropped, left or shown anew: the boxes' refusals of
    // its typing end (but where the user is typing).
    void forgetRefusals();
    void watchTyping(QAbstractSpinBox *edit);
    // The row is being changed, or a change would put it into Edit.
    bool mayChange() const;
    void write(const QString &field, const QVariant &value);
    void showField(const db::Field *field);
    // Whether the field `name` shows a value derived from `changed`.
    bool dependsOn(const QString &name, const db::Field &changed) const;
    db::Field *fieldNamed(const QString &name) const;

    QPointer<db::DataSource> m_source;
    std::vector<Binding> m_bindings;
    bool m_writing = false;
    QString m_lockedReason;
};

} // namespace ui
