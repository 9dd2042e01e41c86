/*
 * Turns a fixed table of names, captions and keys into one disabled QAction per row, and later
 * gives an action its handler. The constructor walks the table once, filing each action under its
 * name in m_actions and the name in m_order, which keeps the table's order since a hash has none.
 * wire() then finds an action by name, connects the handler and enables it. Properties set on the
 * action decide whether wire() also makes it visible.
 */
#include "MainActions.h"

#include "CommandBoundary.h"

#include <QAction>
#include <QKeySequence>

namespace {

// One row of the table. The name and keys are read as Latin-1 and the caption as UTF-8, so
// Cyrillic may stand only in the caption.
struct ActionDef {
    const char *name;
    const char *caption;
    // A key sequence such as "Ctrl+Del". No shortcut is written as an empty string, not a null
    // pointer, because the constructor reads the first character.
    const char *keys;
};

// Captions and keys of the window's commands, in the order of the menus.
const ActionDef Definitions[] = {
    {"Insert", "Новая запись", "Ins"},
    {"Edit", "Изменить", "F4"},
    {"Delete", "Удалить", "Ctrl+Del"},
    {"Move", "Перевести", "F6"},
    {"DoubleRec", "Дублировать", "Ctrl+D"},
    {"aCopyToCB", "Копировать в буфер обмена", ""},
    {"aDeleteEndRec", "Удалить последнюю запись", ""},
    {"aSaveData", "Сохранить введенные данные на диск", "Ctrl+S"},
    {"aBankImportsXML", "Импорт выписки", ""},
    {"aProvideNew", "Проводка", "Alt+N"},
    {"aProvide", "Сценарии", "F8"},
    {"aCreareBase", "Создать базу данных", ""},
    {"aClearDataBase", "Очистить базу данных", ""},
    {"AChangeDir", "Сменить базу данных", ""},
    {"aBaseManager", "Менеджер баз данных", ""},
    {"aGetCurrencyFromInet", "Курсы валют ЦБ", ""},
    {"aFindPanel", "Панель поиска", ""},
    {"aAccDetail", "Информация по счету", ""},
    {"aPanelStatey", "Панель статей", ""},
    {"aChengData", "Обмен данными (импорт данных)", ""},
    {"aMSAgent", "Показывать помощника", ""},
    {"aSelectAgent", "Выбрать помощника", ""},
    {"Schet", "Счета", "F7"},
    {"Plateg", "Статьи", "F5"},
    {"Client", "Клиенты", "F2"},
    {"Money", "Валюты", "F12"},
    {"aRemaiderWindow", "Окно напоминаний", ""},
    {"aCalc", "Калькулятор", "Ctrl+K"},
    {"aCreditCalc", "Кредитный калькулятор", ""},
    {"aCassa", "Счетчик банкнот", "Ctrl+B"},
    {"ActionCopyInArchiv", "Резервное копирование", ""},
    {"ActionRestoreOfArchive", "Восстановление из архива", ""},
    {"aToFTP", "Сохранить на FTP", ""},
    {"ActionCUBE", "Анализ данных", "F11"},
    {"aToFindPanel", "К поиску", "Ctrl+F"},
    {"RunDiagramm", "Построить", "Ctrl+R"},
    {"aPRN_MAIN", "Мастер печати", "Ctrl+P"},
    {"aPrintGrid", "Печать таблицы", ""},
    {"aPrint", "Краткий отчет", ""},
    {"aGridToExcel", "Сохранить в HTML", ""},
    {"aToExcel", "Отчет в Excel", ""},
    {"aReportSplit", "Отчет в Excel (по составу платежей)", ""},
    {"aRepAccount", "Движение на счетах", ""},
    {"aListTranzact", "Журнал платежей (остатки на транзакцию)", ""},
    {"aRepDays", "Остатки по дням", ""},
    {"aRepClient", "По клиентам за период", ""},
    {"aSplitToExcel", "Печать чека", ""},
    {"aPrintPD4", "Печать формы ПД-4", ""},
    {"ActionPASS", "Смена пароля", ""},
    {"ActionTOOLS", "Настройки", ""},
    {"aPartners", "Партнерская ссылка", ""},
    {"aUrlLedgora", "Ледгора в Интернет", ""},
    {"aSupport", "Служба технической поддержки", ""},
    {"aSelectLanguage", "Выбор языка", ""},
    {"aHelp", "Помощь", ""},
    {"aInfo", "О программе", ""},
    {"Exit", "Выход", "F10"},
    {"trayGotoTray", "Свернуть в трей", ""},
    {"trayRestoreFrom", "Восстановить из трея", ""},
    {"aWinRemember", "Окно напоминаний", ""},
    {"aClose", "Выход", ""},
    {"aNavigateUp", "", "Ctrl+PgUp"},
    {"aNavigateDn", "", "Ctrl+PgDown"},
    {"NSaveDate1", "Сохранять начало отчетного периода", ""},
    {"NAutoSaveGrid", "Сохранять настройки при выходе", ""},
    {"NSaveFilter", "Сохранить текущий фильтр по умолчанию", ""},
    {"NClearFilter", "Сбросить фильтр по умолчанию", ""},
    {"btRefresh", "Перечитать боксы выборок", ""},
    {"NAll", "Все по счету", ""},
};

} // namespace

MainActions::MainActions(QObject *parent) : QObject(parent)
{
    for (const ActionDef &def : Definitions) {
        auto *action = new QAction(QString::fromUtf8(def.caption), this);
        const QString name = QString::fromLatin1(def.name);
        action->setObjectName(name);
        if (*def.keys)
            action->setShortcut(QKeySequence(QString::fromLatin1(def.keys)));
        action->setEnabled(false);
        // Names must be unique: a second row of the same name would replace the first action here,
        // yet stand twice in m_order.
        m_actions.insert(name, action);
        m_order << name;
    }
    // value() gives a null pointer for a name missing from the table, and the result is used
    // unchecked here and below, so a renamed row must be renamed in these lines too.
    m_actions.value(QStringLiteral("aProvideNew"))
        ->setToolTip(QStringLiteral("Создать проводку по сценарию"));
    m_actions.value(QStringLiteral("aProvide"))->setToolTip(QStringLiteral("Сценарии проводок"));
    for (const char *checkable : {"NSaveDate1", "NAutoSaveGrid", "aFindPanel", "aAccDetail", "aMSAgent"})
        m_actions.value(QString::fromLatin1(checkable))->setCheckable(true);
    // The assistant cannot load here: its items stay hidden.
    m_actions.value(QStringLiteral("aMSAgent"))->setVisible(false);
    m_actions.value(QStringLiteral("aSelectAgent"))->setVisible(false);
}

// An unknown name is passed over without a word, so a misspelt one leaves its command disabled.
// Handlers add up: a second call for the same name connects another handler beside the first, and
// both run on one trigger.
void MainActions::wire(const QString &name, const std::function<void()> &handler)
{
    QAction *a = action(name);
    if (!a)
        return;
    // Each command is its own boundary: a failure is shown, never left to
    // escape the event loop.
    connect(a, &QAction::triggered, this, [handler] { RunCommand(handler); });
    a->setProperty(Wired, true);
    // A command marked as hidden appears now that it has a handler, unless NotOffered is set as
    // well. Without the HiddenUntilWired mark its visibility is left as it was.
    if (a->property(HiddenUntilWired).toBool() && !a->property(NotOffered).toBool())
        a->setVisible(true);
    a->setEnabled(true);
}
