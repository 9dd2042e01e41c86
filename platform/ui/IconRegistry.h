#pragma once
// The program's pictures, in one place that every window asks and observes.
//
// A picture is either named (a command or button: "Insert", "btFile") or
// numbered in a list (the operation marks, the account pictures, ...). Each
// has a default, looked up by name in the desktop's icon theme with the
// shipped Breeze theme as the fallback and, where no theme has it, painted by
// the program itself; so a known picture is never null. A skin lays its own
// pictures over the defaults; clearing the skin brings the defaults back.
// Every change emits changed() once: windows repaint or re-read then, and
// bindIcon() keeps a command's or button's icon current by itself.
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QComboBox;

namespace ui {

// The numbered lists a row's value picks a picture from.
enum class PictureList {
    Marks,         // operation, article, deal and budget marks ("Метка"): 0 to 50
    Accounts,      // the account tree's picture column: 0 to 19
    Clients,       // the client tree's picture column: 0 to 14
    OperationKind, // 1 income, 2 expense, 3 transfer, 4 posting debit, 5 posting credit
    PlanMark,      // 0 done, 1 planned
    ArticleTree,   // 0 folder, 1 open folder, 2 article, 3 chosen article, 4 root folder
    ProjectType,   // 0 debts, 1 business
    ProjectState,  // 0 to 8: "Пустой" ... "Закрыто"
};

class IconRegistry : public QObject {
    Q_OBJECT
public:
    // The one registry of the run (made on first use, after QApplication).
    static IconRegistry &instance();

    // Gives a name its default picture: the first of the theme names the
    // theme has; else a badge painted with `badge` (one to three letters).
    void define(const QString &name, const QStringList &themeNames, const QString &badge = QString());
    bool isDefined(const QString &name) const;

    // A named picture: the skin's when it has one, else for a name with a
    // slash ("PanelTop/Insert") the picture of its last part, else the
    // default. An unknown name gives a null icon.
    QIcon icon(const QString &name) const;
    // Picture `index` of a list; an index outside the list gives a null icon.
    QIcon picture(PictureList list, int index) const;
    static int count(PictureList list);

    // The skin's layer. Each call changes one picture and announces it; wrap
    // several in a Batch to announce them once.
    void replace(const QString &name, const QIcon &icon);
    void replace(PictureList list, int index, const QIcon &icon);
    void clearReplacements();
    bool hasReplacement(const QString &name) const { return m_named.contains(name); }

    // Holds changed() back until the last Batch of a nesting ends.
    class Batch {
    public:
        explicit Batch(IconRegistry &registry);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        IconRegistry &m_registry;
    };

signals:
    void changed();

private:
    IconRegistry();
    void announce();
    QIcon defaultPicture(PictureList list, int index) const;

    struct Definition {
        QStringList themeNames;
        QString badge;
    };
    QHash<QString, Definition> m_definitions;
    mutable QHash<QString, QIcon> m_defaults; // resolved defaults
    QHash<QString, QIcon> m_named;            // the skin's named pictures
    QHash<QString, QIcon> m_numbered;         // the skin's numbered pictures, "list/index"
    int m_batch = 0;
    bool m_pending = false;
};

inline IconRegistry &icons()
{
    return IconRegistry::instance();
}

// Keeps the icon of a command or button equal to the registry's picture of
// `name`, now and after every change (until the object is destroyed).
void bindIcon(QAction *action, const QString &name);
void bindIcon(QAbstractButton *button, const QString &name);

// Fills a combo box with the pictures of a list, item i showing picture i
// beside its number (item data i); the pictures follow a skin change.
void fillPictureCombo(QComboBox *box, PictureList list);

// A skin picture file read into an icon: BMP or PNG, with the magenta
// (255, 0, 255) pixels made transparent. A file that cannot be read gives a
// null icon.
QIcon loadMaskedPicture(const QString &path);

} // namespace ui
