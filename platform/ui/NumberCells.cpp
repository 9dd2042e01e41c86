#include "NumberCells.h"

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
    if (field.type() != db::FieldType::Float || field.isUntyped())
        return value;
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType::fromType<double>());
    return QVariant(value.toDouble());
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
