#pragma once
// The main window's commands: one QAction per command, named after it, with
// its caption and key. The window and the later commands connect to them by
// name; a command whose handler is not wired yet stays disabled, so no menu
// item does nothing silently.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;

class MainActions : public QObject {
    Q_OBJECT
public:
    explicit MainActions(QObject *parent);

    // The command by name ("Exit", "aNavigateUp"); nullptr when unknown.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QAction *operator[](const QString &name) const { return action(name); }
    QStringList names() const { return m_order; }
    // Connects a handler and enables the command (and shows it, when it was
    // hidden until wired).
    void wire(const QString &name, const std::function<void()> &handler);
    // The property of a command that is not offered at all until wired.
    static constexpr const char *HiddenUntilWired = "hiddenUntilWired";
    // Set by wire(): the command has its handler.
    static constexpr const char *Wired = "wired";
    // A command the language file switches off: wiring does not show it.
    static constexpr const char *NotOffered = "notOffered";

private:
    QHash<QString, QAction *> m_actions;
    QStringList m_order;
};
