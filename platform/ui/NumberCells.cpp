#include "NumberCells.h"

#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "Field.h"

#include <QCoreApplication>
#include <QItemEditorFactory>

namespace ui {

namespace {

// Every decimal a cell holds shows and stays, a rate's too (a cell opened
// and closed unchanged gives back what it had), but no trailing zeros.
constexpr int CellDecimals = 12;

// Our number box for numbers; Qt's own editors for every other type.
class CellEditorFactory : public QItemEditorFactory {
public:
    explicit CellEditorFactory(const QItemEditorFactory *qtFactory) : m_qtFactory(qtFactory) {}

    QWidget *createEditor(int userType, QWidget *parent) const override
    {
        // Dates as every date box of a window takes them: Qt's own cell
        // editor put a typed 31.02.2026 in as 28.02.2026 without a word.
        if (userType == QMetaType::QDate || userType == QMetaType::QDateTime) {
            auto *box = userType == QMetaType::QDate ? new DateBox(parent) : new DateBox(QDateTime(), parent);
            box->setFrame(false);
            return box;
        }
        if (userType != QMetaType::Double)
            return m_qtFactory->createEditor(userType, parent);
        auto *box = new DecimalSpinBox(parent);
        box->setFrame(false);
        box->setDecimals(CellDecimals);
        box->setRange(-999999999999.0, 999999999999.0);
        box->setDisplayMask(QStringLiteral(",0.############"));
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return box;
    }
    QByteArray valuePropertyName(int userType) const override
    {
        return userType == QMetaType::Double ? QByteArray("value") : m_qtFactory->valuePropertyName(userType);
    }

private:
    const QItemEditorFactory *m_qtFactory;
};

} // namespace

void installNumberCellEditor()
{
    static const QItemEditorFactory *const qtFactory = QItemEditorFactory::defaultFactory();
    if (QItemEditorFactory::defaultFactory() == qtFactory)
        QItemEditorFactory::setDefaultFactory(new CellEditorFactory(qtFactory));
}

QVariant cellEditValue(const db::Field &field, const QVariant &value)
{
    if (field.isUntyped())
        return value;
    // A date cell, also an empty one, is edited in a date box.
    if (field.type() == db::FieldType::Date)
        return value.isNull() ? QVariant(QMetaType::fromType<QDate>()) : QVariant(value.toDate());
    if (field.type() == db::FieldType::DateTime)
        return value.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(value.toDateTime());
    if (field.type() != db::FieldType::Float)
        return value;
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType::fromType<double>());
    return QVariant(value.toDouble());
}

bool sameCellValue(const db::Field &field, const QVariant &held, const QVariant &written)
{
    const auto empty = [](const QVariant &value) {
        return !value.isValid() || value.isNull() ||
               (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    };
    const QVariant shown = cellEditValue(field, held);
    return shown == written || (empty(shown) && empty(written));
}

} // namespace ui

namespace {

// Every grid of the program edits through the default factory, the grids of
// the tests too: installed as the application starts.
void installNumberCells()
{
    ui::installNumberCellEditor();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installNumberCells)
