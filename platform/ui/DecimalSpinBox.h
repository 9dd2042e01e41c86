#pragma once
// A number box for money and rates that reads what people type, whatever
// the machine's locale: a comma or a point is the decimal separator, blanks
// between digits are ignored ("1 250,50", "1250.5"). A text it cannot read
// as one number (two separators, letters) is refused as it is typed, so a
// typed "90,5" can never become 905. Shown values group thousands with a
// blank, so what the box shows it also reads back.
#include <QDoubleSpinBox>
#include <optional>

namespace ui {

// The number in a typed text: optional sign, digits with any blanks, at most
// one decimal separator ("," or "."). Nothing for an empty or unreadable text.
std::optional<double> readDecimal(const QString &text);

class DecimalSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString &input) const override;

private:
    QString stripAffixes(const QString &text) const;
};

} // namespace ui
