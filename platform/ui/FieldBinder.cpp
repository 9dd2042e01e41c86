#include "FieldBinder.h"

#include "Dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace ui {

FieldBinder::FieldBinder(db::DataSource *source, QObject *parent) : QObject(parent), m_source(source)
{
    if (!m_source)
        return;
    connect(m_source, &db::DataSource::dataSetChanged, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::scrolled, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::recordChanged, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::stateChanged, this, &FieldBinder::refresh);
    connect(m_source, &db::DataSource::fieldChanged, this, [this](db::Field *field) { showField(field); });
}

db::Field *FieldBinder::fieldNamed(const QString &name) const
{
    db::Dataset *set = m_source ? m_source->dataset() : nullptr;
    return set ? set->findField(name) : nullptr;
}

void FieldBinder::add(QWidget *widget, const QString &field, std::function<void()> show)
{
    m_bindings.push_back({widget, field, std::move(show)});
    m_bindings.back().show();
}

void FieldBinder::refresh()
{
    for (const Binding &binding : m_bindings) {
        if (binding.widget)
            binding.show();
    }
}

void FieldBinder::showField(const db::Field *field)
{
    if (m_writing || !field)
        return; // the editor that wrote already shows the value
    for (const Binding &binding : m_bindings) {
        if (binding.widget && binding.field.compare(field->name(), Qt::CaseInsensitive) == 0)
            binding.show();
    }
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

void FieldBinder::bind(QSpinBox *edit, const QString &name)
{
    connect(edit, &QSpinBox::valueChanged, this, [this, name](int value) { write(name, value); });
    add(edit, name, [this, edit, name] {
        const db::Field *field = fieldNamed(name);
        const QSignalBlocker blocker(edit);
        edit->setValue(field ? field->asInt() : 0);
    });
}

void FieldBinder::bind(QDoubleSpinBox *edit, const QString &name)
{
    connect(edit, &QDoubleSpinBox::valueChanged, this, [this, name](double value) { write(name, value); });
    add(edit, name, [this, edit, name] {
        const db::Field *field = fieldNamed(name);
        const QSignalBlocker blocker(edit);
        edit->setValue(field ? field->asDouble() : 0.0);
    });
}

void FieldBinder::bind(QDateTimeEdit *edit, const QString &name)
{
    if (edit->specialValueText().isEmpty()) {
        // An empty field shows blank rather than the widget's own minimum
        // (14.09.1752), which reads as a real date.
        if (edit->minimumDate() < QDate(1900, 1, 1))
            edit->setMinimumDate(QDate(1900, 1, 1));
        edit->setSpecialValueText(QStringLiteral(" "));
    }
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, edit, name](const QDateTime &value) {
        const bool empty = !edit->specialValueText().isEmpty() && value.date() == edit->minimumDate();
        write(name, empty ? QVariant() : QVariant(value));
    });
    add(edit, name, [this, edit, name] {
        const db::Field *field = fieldNamed(name);
        const QDateTime value = field ? field->asDateTime() : QDateTime();
        const QSignalBlocker blocker(edit);
        edit->setDateTime(value.isValid() ? value : edit->minimumDateTime());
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
