#pragma once
// The columns of the budget window's position tree, in the order its
// drawing rules count them, with their fields and headers.
#include <QStringList>

namespace budgetcolumns {

// The position tree's columns, in the order the drawing rules count them.
enum PositionColumn {
    ColName = 0,
    ColLabel,
    ColCheck,
    ColType,
    ColLimitPlus,
    ColLimitMinus,
    ColMemo,
    ColFactPlus,
    ColFactMinus,
    ColPercentPlus,
    ColPercentMinus,
    ColFulfilledPlus,
    ColFulfilledMinus,
    ColLimitType,
    ColPlanPlus,
    ColPlanMinus,
};

inline const QStringList PositionFields = {
    QStringLiteral("txtFullName"),
    QStringLiteral("imageNOP"),
    QStringLiteral("B_check"),
    QStringLiteral("txtType"),
    QStringLiteral("B_lim_ValuePlus"),
    QStringLiteral("B_lim_ValueMinus"),
    QStringLiteral("B_memo"),
    QStringLiteral("B_fact_ValuePlus"),
    QStringLiteral("B_fact_ValueMinus"),
    QStringLiteral("B_fact_PercentPlus"),
    QStringLiteral("B_fact_PercentMinus"),
    QStringLiteral("ispolnPlusPercent"),
    QStringLiteral("ispolnMinusPercent"),
    QStringLiteral("B_lim_type"),
    QStringLiteral("PlanPlus"),
    QStringLiteral("PlanMinus"),
};

inline const QStringList PositionHeaders = {
    QStringLiteral("Наименование"), QStringLiteral(":)"),          QStringLiteral(">>"),
    QStringLiteral("Тип"),          QStringLiteral("[+] знач."),   QStringLiteral("[-] знач."),
    QStringLiteral("Примечание"),   QStringLiteral("Доход"),       QStringLiteral("Расход"),
    QStringLiteral("Доход в %"),    QStringLiteral("Расход в %"),  QStringLiteral("Доход"),
    QStringLiteral("Расход"),       QStringLiteral("Тип позиции"), QStringLiteral("план [+]"),
    QStringLiteral("план [-]"),
};

} // namespace budgetcolumns
