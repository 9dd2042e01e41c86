#include "FieldBinder.h"

#include "Dataset.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "InputRefusal.h"
#include "Refusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

namespace ui {

namespace {

// The box holds text the user typed and has not committed: refilling it now
// would throw the typing away or mix it with the stored value.
bool typing(const QWidget *widget)
{
    const auto *box = qobject_cast<const QAbstractSpinBox *>(widget);
    const auto *line = box ? box->findChild<QLineEdit *>() : nullptr;
    return line && line->isModified();
}

// A key that would change a box's text or value: typing, erasing, pasting,
// cutting, undoing, stepping.
bool changesValue(const QKeyEvent &key)
{
    if (!key.text().isEmpty() && key.text().at(0).isPrint() &&
        !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return true;
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        break;
    }
    for (const QKeySequence::StandardKey edit :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine})
        if (key.matches(edit))
            return true;
    return false;
}

// Commits a box's typed text the way leaving it does.
void interpretTyped(QAbstractSpinBox *box)
{
    if (auto *date = qobject_cast<DateBox *>(box)) {
        date->commitTyped();
        return;
    }
    auto *line = box->findChild<QLineEdit *>();
    if (!line || !line->isModified())
        return;
    box->interpretText();
    line->setModified(false);
}

} // namespace

FieldBinder::FieldBinder(db::DataSource *source, QObject *parent)
    : QObject(parent), m_source(source), m_lockedReason(QStringLiteral("Изменения не разрешены."))
{
    if (!m_source)
        return;
    connect(m_source, &db::DataSource::dataSetChanged, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::scrolled, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::recordChanged, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::stateChanged, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::stateChanged, this, [this] {
        if (!m_source->dataset() || !m_source->dataset()->isEditing())
            forgetRefusals();
    });
    connect(m_source, &db::DataSource::scrolled, this, &FieldBinder::forgetRefusals);
    connect(m_source, &db::DataSource::dataSetChanged, this, &FieldBinder::forgetRefusals);
    connect(m_source, &db::DataSource::fieldChanged, this, [this](db::Field *field) { showField(field); });
    m_source->addRecordUpdater(this, [this] { commit(); });
}

db::Field *FieldBinder::fieldNamed(const QString &name) const
{
    db::Dataset *set = m_source ? m_source->dataset() : nullptr;
    return set ? set->findField(name) : nullptr;
}

void FieldBinder::add(QWidget *widget, const QString &field, std::function<void()> show,
                      std::function<void()> commit)
{
    m_bindings.push_back({widget, field, std::move(show), std::move(commit)});
    m_bindings.back().show();
}

void FieldBinder::show(const Binding &binding) const
{
    if (binding.widget && !typing(binding.widget))
        binding.show();
}

void FieldBinder::forgetRefusals()
{
    for (const Binding &binding : m_bindings) {
        if (binding.widget && !typing(binding.widget))
            clearRefusal(binding.widget);
    }
}

void FieldBinder::refresh()
{
    for (const Binding &binding : m_bindings)
        show(binding);
}

void FieldBinder::commit()
{
    const std::vector<Binding> bindings = m_bindings; // a commit may refresh
    for (const Binding &binding : bindings) {
        if (binding.widget && binding.commit)
            binding.commit();
    }
}

void FieldBinder::showField(const db::Field *field)
{
    if (m_writing || !field)
        return; // the editor that wrote already shows the value
    for (const Binding &binding : m_bindings) {
        if (binding.field.compare(field->name(), Qt::CaseInsensitive) == 0 ||
            dependsOn(binding.field, *field))
            show(binding);
    }
}

bool FieldBinder::dependsOn(const QString &name, const db::Field &changed) const
{
    // A look-up shows another row's value by this row's key, so a new key
    // (a project or client picked in a chooser) changes what its editor
    // shows; a calculated field may read any field of the row.
    const db::Field *shown = fieldNamed(name);
    if (!shown || shown->isData())
        return false;
    if (shown->kind() == db::FieldKind::Calculated)
        return true;
    return shown->lookup().keyFields.contains(changed.name(), Qt::CaseInsensitive);
}

void FieldBinder::write(const QString &name, const QVariant &value)
{
    db::Field *field = fieldNamed(name);
    if (!field || field->isReadOnly()) {
        refresh();
        return;
    }
    try {
        if (!m_source->edit()) {
            refresh(); // not editable now: the editor goes back to the stored value
            return;
        }
        m_writing = true;
        field->setValue(value);
        m_writing = false;
        showField(field); // editors of the same field elsewhere
    } catch (const std::exception &error) {
        m_writing = false;
        qWarning("%s: %s", qPrintable(name), error.what());
        refresh();
    }
}

void FieldBinder::bind(QLineEdit *edit, const QString &name)
{
    if (const db::Field *field = fieldNamed(name);
        field && field->type() == db::FieldType::String && field->size() > 0)
        edit->setMaxLength(field->size());
    connect(edit, &QLineEdit::textEdited, this, [this, name](const QString &text) { write(name, text); });
    add(edit, name, [this, edit, name] {
        const db::Field *field = fieldNamed(name);
        const QString text = field ? field->asString() : QString();
        if (edit->text() != text) {
            const QSignalBlocker blocker(edit);
            edit->setText(text);
        }
    });
}

QString lockedUntilAllowed(const QString &command)
{
    return QStringLiteral("Изменения не разрешены: нажмите «%1».").arg(command);
}

bool FieldBinder::mayChange() const
{
    const db::Dataset *set = m_source ? m_source->dataset() : nullptr;
    return set && set->isActive() && (set->isEditing() || (m_source->autoEdit() && set->canModify()));
}

bool FieldBinder::eventFilter(QObject *watched, QEvent *event)
{
    // The box takes its keys first and hands them to its field past the
    // field's filters; a key sent to the field itself is seen there.
    if (event->type() != QEvent::KeyPress || !changesValue(*static_cast<QKeyEvent *>(event)) || mayChange())
        return false;
    auto *box = qobject_cast<QAbstractSpinBox *>(watched);
    if (!box)
        box = qobject_cast<QAbstractSpinBox *>(watched->parent());
    if (!box)
        return false;
    refuseTyping(box, m_lockedReason);
    return true;
}

void FieldBinder::watchTyping(QAbstractSpinBox *edit)
{
    auto *line = edit->findChild<QLineEdit *>();
    if (!line)
        return;
    edit->installEventFilter(this);
    line->installEventFilter(this);
    // The first key puts the row into Edit, as a save command expects of a
    // changed row; the value itself is written when editing ends.
    connect(line, &QLineEdit::textEdited, this, [this] {
        if (!m_source || !m_source->dataset() || m_source->dataset()->isEditing())
            return;
        try {
            m_source->edit();
        } catch (const std::exception &error) {
            qWarning("%s", error.what()); // the write at the end of editing reports it
        }
    });
    // Editing ended: the box shows its value again and may be refilled.
    connect(edit, &QAbstractSpinBox::editingFinished, line, [line] { line->setModified(false); });
}

void FieldBinder::bind(QSpinBox *edit, const QString &name)
{
    edit->setKeyboardTracking(false); // the value changes when editing ends
    watchTyping(edit);
    connect(edit, &QSpinBox::valueChanged, this, [this, name](int value) { write(name, value); });
    add(
        edit, name,
        [this, edit, name] {
            const db::Field *field = fieldNamed(name);
            const QSignalBlocker blocker(edit);
            edit->setValue(field ? field->asInt() : 0);
        },
        [edit] { interpretTyped(edit); });
}

void FieldBinder::bind(QDoubleSpinBox *edit, const QString &name)
{
    edit->setKeyboardTracking(false); // the value changes when editing ends
    if (auto *decimal = qobject_cast<DecimalSpinBox *>(edit); decimal && !decimal->hasDisplayMask()) {
        if (const db::Field *field = fieldNamed(name); field && !field->displayFormat().isEmpty())
            decimal->setDisplayMask(field->displayFormat());
    }
    watchTyping(edit);
    connect(edit, &QDoubleSpinBox::valueChanged, this, [this, name](double value) { write(name, value); });
    add(
        edit, name,
        [this, edit, name] {
            const db::Field *field = fieldNamed(name);
            const QSignalBlocker blocker(edit);
            edit->setValue(field ? field->asDouble() : 0.0);
        },
        [edit] { interpretTyped(edit); });
}

void FieldBinder::bind(QDateTimeEdit *edit, const QString &name, DateBlank blank)
{
    if (edit->specialValueText().isEmpty()) {
        // An empty field shows blank rather than the widget's own minimum
        // (14.09.1752), which reads as a real date. The blank takes the day
        // below the lowest date the box allows, so that date stays a date.
        const QDate lowest = std::max(edit->minimumDate(), QDate(1900, 1, 1));
        edit->setMinimumDate(lowest.addDays(-1));
        edit->setSpecialValueText(QStringLiteral(" "));
    }
    edit->setKeyboardTracking(false); // the date changes when editing ends
    watchTyping(edit);
    const auto isBlank = [edit] {
        return !edit->specialValueText().isEmpty() && edit->date() == edit->minimumDate();
    };
    // A blank box empties the field; a required one is refused at the save.
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, name, isBlank](const QDateTime &value) {
        write(name, isBlank() ? QVariant() : QVariant(value));
    });
    add(
        edit, name,
        [this, edit, name] {
            const db::Field *field = fieldNamed(name);
            const QDateTime value = field ? field->asDateTime() : QDateTime();
            const QSignalBlocker blocker(edit);
            edit->setDateTime(value.isValid() ? value : edit->minimumDateTime());
        },
        [edit, blank, isBlank] {
            interpretTyped(edit);
            if (blank == DateBlank::Refused && isBlank() && edit->isEnabled() &&
                edit->isVisibleTo(edit->window())) {
                edit->setFocus();
                throw Refusal(PromptIcon::Warning, QString(), QStringLiteral("Введите дату."));
            }
        });
}

void FieldBinder::bind(QCheckBox *edit, const QString &name)
{
    connect(edit, &QCheckBox::toggled, this, [this, name](bool checked) { write(name, checked); });
    add(edit, name, [this, edit, name] {
        const db::Field *field = fieldNamed(name);
        const QSignalBlocker blocker(edit);
        edit->setChecked(field && field->asBool());
    });
}

void FieldBinder::bind(QComboBox *edit, const QString &name, ComboValue mode)
{
    connect(edit, &QComboBox::activated, this, [this, edit, name, mode](int index) {
        switch (mode) {
        case ComboValue::ItemData:
            write(name, edit->itemData(index));
            break;
        case ComboValue::Index:
            write(name, index);
            break;
        case ComboValue::Text:
            write(name, edit->itemText(index));
            break;
        }
    });
    if (mode == ComboValue::Text && edit->isEditable()) {
        connect(edit, &QComboBox::editTextChanged, this, [this, edit, name](const QString &text) {
            if (edit->lineEdit() && edit->lineEdit()->isModified())
                write(name, text);
        });
    }
    add(edit, name, [this, edit, name, mode] {
        const db::Field *field = fieldNamed(name);
        const QSignalBlocker blocker(edit);
        if (!field || field->isNull()) {
            edit->setCurrentIndex(-1);
            return;
        }
        switch (mode) {
        case ComboValue::ItemData: {
            int found = -1;
            for (int i = 0; i < edit->count() && found < 0; ++i) {
                const QVariant data = edit->itemData(i);
                if (data.toString() == field->asString())
                    found = i;
            }
            edit->setCurrentIndex(found);
            break;
        }
        case ComboValue::Index:
            edit->setCurrentIndex(field->asInt() < edit->count() ? field->asInt() : -1);
            break;
        case ComboValue::Text:
            if (const int found = edit->findText(field->asString()); found >= 0)
                edit->setCurrentIndex(found);
            else if (edit->isEditable())
                edit->setEditText(field->asString());
            else
                edit->setCurrentIndex(-1);
            break;
        }
    });
}

} // namespace ui
